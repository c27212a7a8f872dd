#!/usr/bin/env bash
# korvel-intro --term where it cannot run: refused at once with one line on standard error, the
# terminal never touched (nothing on standard output).
set -u
intro=${KORVEL_INTRO:?}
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

[ $failures -eq 0 ]
