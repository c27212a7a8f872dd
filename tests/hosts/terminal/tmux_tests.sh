#!/usr/bin/env bash
# korvel-intro --term as a person at a terminal meets it: in a detached tmux pane of 320 x 100
# cells, where every VGA pixel has half a cell. The picture must show the stars and the scroller's
# band in the headless run's colours; then the intro is ended and the terminal must be exactly as
# it was, with the end text on it.
#   tmux_tests.sh esc       24-bit colour, ended with the Escape key
#   tmux_tests.sh sigterm   256 colours (no COLORTERM), ended by SIGTERM in mid-intro
set -u
intro=$(realpath "${KORVEL_INTRO:?}")
helper=${KORVEL_TERM_HELPER:?}
ending=${1:?esc or sigterm}
work=$(mktemp -d)
socket=korvel-term-test-$$
tmux() { command tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL ($ending): $*"; failures=$((failures + 1)); }

# until SECONDS COMMAND...: true as soon as the command succeeds, false when time runs out.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

if [ "$ending" = esc ]; then
  colour_env="COLORTERM=truecolor"
  colour_pattern='[34]8;2;[0-9]*;[0-9]*;[0-9]*'
else
  colour_env="COLORTERM="
  colour_pattern='[34]8;5;[0-9]*'
fi

# The pane's shell: the terminal settings before and after, the intro's pid and its exit code.
cat >"$work/pane.sh" <<EOF
cd "$work"
stty -g >stty-before
env $colour_env sh -c 'echo \$\$ >pid; exec "\$0" --term' "$intro"
echo \$? >code
stty -g >stty-after
exec sleep 600
EOF
tmux new-session -d -s intro -x 320 -y 100 "bash --norc --noprofile $work/pane.sh" ||
  { echo "FAIL: tmux would not start"; exit 1; }

pane() { tmux capture-pane -p -e -t intro "$@"; }
drawing() { pane | grep -q "$colour_pattern"; }

until_true 10 drawing || fail "no coloured cells within 10 s"
[ "$(tmux display -p -t intro '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
[ "$(tmux display -p -t intro '#{cursor_flag}')" = 0 ] || fail "the cursor is showing"

# Rows 90 to 98 of the picture are cell rows 45 to 49: only the band's own colours there, blues
# among them. Nothing blue anywhere else, and grey stars.
"$helper" band 400 >"$work/expected" || fail "no headless band colours"
if [ "$ending" = esc ]; then
  cut -d' ' -f1 "$work/expected" | sort -u >"$work/band-expected"
else
  cut -d' ' -f2 "$work/expected" | sort -u >"$work/band-expected"
fi
rows() { awk -v from="$1" -v to="$2" '$1 >= from && $1 <= to && $2 != "default" { print $2 }' \
  "$work/visible" | sort -u; }
# The text comes in from the right edge: wait until the band holds some.
band_has_text() {
  pane | "$helper" visible >"$work/visible"
  rows 45 49 >"$work/band-seen"
  [ "$(comm -12 "$work/band-seen" "$work/band-expected" | wc -l)" -ge 2 ]
}
until_true 10 band_has_text ||
  fail "the band shows fewer than two of the headless colours: $(cat "$work/band-seen")"
unexpected=$(comm -23 "$work/band-seen" "$work/band-expected" | tr '\n' ' ')
[ -z "$unexpected" ] || fail "band colours not in the headless frame: $unexpected"
is_blue() {
  if [ "$ending" = esc ]; then
    awk -F';' '$3 > $1 + 40 && $3 > $2 + 40 { found = 1 } END { exit !found }'
  else
    awk '$1 >= 16 && $1 < 232 && ($1 - 16) % 6 > int(($1 - 16) / 36) && ($1 - 16) % 6 > int(($1 - 16) / 6) % 6 { found = 1 } END { exit !found }'
  fi
}
is_blue <"$work/band-seen" || fail "no blue in the band: $(cat "$work/band-seen")"
{ rows 0 44; rows 50 99; } >"$work/stars-seen"
is_blue <"$work/stars-seen" && fail "blue outside the band"
if [ "$ending" = esc ]; then
  grep -qE '^([1-9][0-9]*);\1;\1$' "$work/stars-seen" || fail "no grey stars"
else
  grep -qE '^(23[2-9]|24[0-9]|25[0-5]|59|102|145|188|231)$' "$work/stars-seen" || fail "no grey stars"
fi

if [ "$ending" = esc ]; then
  tmux send-keys -t intro Escape
else
  kill -TERM "$(cat "$work/pid")"
fi
until_true 10 test -s "$work/stty-after" || fail "the intro did not end within 10 s"

[ "$(cat "$work/code" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$work/code" 2>/dev/null)"
cmp -s "$work/stty-before" "$work/stty-after" ||
  fail "terminal settings changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")"
[ "$(tmux display -p -t intro '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmux display -p -t intro '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden"
screen=$(tmux capture-pane -p -t intro)
grep -q 'Call Korvel BBS Now!!!' <<<"$screen" || fail "no end text on the terminal"
# Each of the 16 lines on a row of its own, as on the 80-column screen.
[ "$(grep -c '^Code By' <<<"$screen")" = 1 ] || fail "the credits line is not at a row's start"
pane | grep -q "$colour_pattern" && fail "colours left on the terminal"

[ $failures -eq 0 ] && echo "ok ($ending)"
[ $failures -eq 0 ]
