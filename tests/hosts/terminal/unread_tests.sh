#!/usr/bin/env bash
# korvel-intro --term on a pseudo-terminal whose other side reads nothing, its queue full: each
# ending signal must still end it, with the exit code that signal gives.
set -u
intro=${KORVEL_INTRO:?}
pty_run=${KORVEL_PTY_RUN:?}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

while read -r signal expected; do
  code=$(python3 "$pty_run" unread "$signal" "$intro" --term)
  [ "$code" = "$expected" ] || fail "SIG$signal with nobody reading: $code, not $expected"
done <<'CASES'
TERM 143
INT 130
HUP 129
CASES

[ $failures -eq 0 ]
