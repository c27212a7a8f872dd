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

# A board's ANSI end screen stays in its colours: the same rows as the headless run prints, in the
# text palette's colours, bright backgrounds (iCE colours) included, trailing blanks kept where
# they have a background of their own, every line ended with the colours reset.
board=$(dirname "$0")/../../fixtures/board/intro.toml
"$intro" --headless --frames 2 --intro "$board" >"$work/board-expected" || fail "the board's headless run failed"
for colours in truecolor 256; do
  [ $colours = truecolor ] && colorterm=truecolor || colorterm=
  code=$(COLORTERM=$colorterm python3 "$pty_run" esc "$work/board-seen" "$intro" --term --intro "$board")
  [ "$code" = 0 ] || fail "the board's intro in $colours colours ended with exit code $code"
  tr -d '\r' <"$work/board-seen" >"$work/board-lines"
  sed 's/\x1B\[[0-9;]*m//g; s/ *$//' "$work/board-lines" | cmp -s - "$work/board-expected" ||
    fail "the board's end screen in $colours colours is not the headless run's rows: $(cat -v "$work/board-lines")"
  grep -qv $'\x1B\[0m$\|^$' "$work/board-lines" && fail "a line in $colours colours does not end reset"
  if [ $colours = truecolor ]; then
    grep -q $'48;2;255;85;85m bright red ' "$work/board-lines" || fail "no bright red background (iCE colours)"
    grep -q $'48;2;0;170;0m telnet nova.example 23 \{20\}\x1B\[0m$' "$work/board-lines" ||
      fail "the blanks on green were trimmed"
  else
    grep -q '48;5;' "$work/board-lines" && ! grep -q '[34]8;2;' "$work/board-lines" ||
      fail "not in 256 colours: $(cat -v "$work/board-lines")"
  fi
done

[ $failures -eq 0 ]
