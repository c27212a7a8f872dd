#!/usr/bin/env bash
# korvel-intro --term where it cannot run: refused at once with one line on standard error, the
# terminal never touched (nothing on standard output). Where it can, on a pseudo-terminal: what
# it leaves on standard output after the picture is the end screen's rows, exactly.
set -u
intro=${KORVEL_INTRO:?}
helper=${KORVEL_TERM_HELPER:?}
pty_run=${KORVEL_PTY_RUN:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_refused() {
  local what=$1
  shift
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local code=$?
  [ $code -eq 2 ] || fail "$what: exit code $code, not 2"
  [ -s "$work/out" ] && fail "$what: wrote to standard output"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: said not one line: $(cat "$work/err")"
}
expect_refused "no terminal" "$intro" --term
expect_refused "--term with --frames" "$intro" --term --frames 5
expect_refused "--term with --headless" "$intro" --headless --frames 5 --term
"$intro" --help | grep -q -- '--term' || fail "--help says nothing of --term"

# Sixteen lines of text as the terminal's line discipline sends them on (CR LF), nothing more.
code=$(python3 "$pty_run" esc "$work/end-seen" "$intro" --term)
[ "$code" = 0 ] || fail "ended by Esc with exit code $code"
"$helper" end_text | sed 's/$/\r/' >"$work/end-expected"
[ "$(wc -l <"$work/end-expected")" = 16 ] || fail "the end screen is not sixteen lines"
cmp -s "$work/end-expected" "$work/end-seen" ||
  fail "after the picture: $(od -c "$work/end-seen" | head -20)"

[ $failures -eq 0 ]
