#!/usr/bin/env bash
# korvel-intro --term as a person at a terminal meets it: in a detached tmux pane of 320 x 100
# cells, where every VGA pixel has half a cell. The picture must show the stars and the scroller's
# band in the headless run's colours; then the intro is ended and the terminal must be exactly as
# it was, with the end screen on it as text, and the exit code must say how it ended.
#   tmux_tests.sh CASE, one of the table below
set -u
intro=$(realpath "${KORVEL_INTRO:?}")
helper=${KORVEL_TERM_HELPER:?}
ending=${1:?a case of the table}
work=$(mktemp -d)
# Its own tmux server, until_true, and the clean-up at the end.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_server.sh" korvel-term-test
failures=0
fail() { echo "FAIL ($ending): $*"; failures=$((failures + 1)); }

# How each case ends the intro, its colours and the exit code it must end with. The end of the
# intro's own (Esc) is 0, a signal 128 + its number, Ctrl+C as SIGINT.
#   case     colours    ending                      code
cases='
    esc      truecolor  key:Escape                  0
    sigterm  256        signal:TERM                 143
    ctrl_c   truecolor  key:C-c                     130
    sigint   256        signal:INT                  130
    sighup   truecolor  signal:HUP                  129
    sigquit  256        signal:QUIT                 131
    suspend  truecolor  suspend                     0
    no_stop  256        no_stop                     0
    winch    256        winch                       0
'
read -r colours how expected_code < <(awk -v c="$ending" '$1 == c { print $2, $3, $4 }' <<<"$cases")
[ -n "${how:-}" ] || { echo "FAIL: no case '$ending'"; exit 1; }

if [ "$colours" = truecolor ]; then
  colour_env="COLORTERM=truecolor"
  colour_pattern='[34]8;2;[0-9]*;[0-9]*;[0-9]*'
else
  colour_env="COLORTERM="
  colour_pattern='[34]8;5;[0-9]*'
fi

# no_stop: started with SIGTSTP ignored, as by a parent that could never bring it back.
[ "$how" = no_stop ] && ignore_tstp="trap '' TSTP; " || ignore_tstp=

# The pane's shell, with job control as a person's: the terminal settings before and after, the
# intro's pid and its exit code. Each time the intro stops (148: SIGTSTP) it saves the settings
# the shell then has as stty-stopped-N and waits for go-on-N to say "fg". No loop around fg: a
# job stopping inside one breaks out of it.
cat >"$work/pane.sh" <<EOF
set -m
cd "$work"
stty -g >stty-before
env $colour_env sh -c "$ignore_tstp"'echo \$\$ >pid; exec "\$0" --term' "$intro"
code=\$?
go_on() {
  stty -g >stty-stopped-\$1
  until [ -e go-on-\$1 ]; do sleep 0.1; done
  fg >/dev/null
}
[ \$code = 148 ] && { go_on 1; code=\$?; }
[ \$code = 148 ] && { go_on 2; code=\$?; }
echo \$code >code
stty -g >stty-after
exec sleep 600
EOF
tmux new-session -d -s intro -x 320 -y 100 "bash --norc --noprofile $work/pane.sh" ||
  { echo "FAIL: tmux would not start"; exit 1; }

pane() { tmux capture-pane -p -e -t intro "$@"; }
drawing() { pane | grep -q "$colour_pattern"; }
on_alternate_screen() { [ "$(tmux display -p -t intro '#{alternate_on}')" = 1 ]; }
cursor_shown() { [ "$(tmux display -p -t intro '#{cursor_flag}')" = 1 ]; }

# Rows 90 to 98 of the picture are cell rows 45 to 49: only the band's own colours there, blues
# among them. Nothing blue anywhere else, and grey stars.
"$helper" band 400 >"$work/expected" || fail "no headless band colours"
if [ "$colours" = truecolor ]; then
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
is_blue() {
  if [ "$colours" = truecolor ]; then
    awk -F';' '$3 > $1 + 40 && $3 > $2 + 40 { found = 1 } END { exit !found }'
  else
    awk '$1 >= 16 && $1 < 232 && ($1 - 16) % 6 > int(($1 - 16) / 36) && ($1 - 16) % 6 > int(($1 - 16) / 6) % 6 { found = 1 } END { exit !found }'
  fi
}
# picture_is_right WHEN: the picture on the alternate screen with the cursor hidden, the band
# and the stars in the headless run's colours.
picture_is_right() {
  local when=$1 unexpected
  until_true 10 drawing || { fail "$when: no coloured cells within 10 s"; return; }
  on_alternate_screen || fail "$when: not on the alternate screen"
  cursor_shown && fail "$when: the cursor is showing"
  if ! until_true 10 band_has_text; then
    fail "$when: the band shows fewer than two of the headless colours: $(cat "$work/band-seen")"
    return
  fi
  # A cell in the terminal's own colours is one never drawn since the screen was cleared.
  awk '$2 == "default" { found = 1 } END { exit !found }' "$work/visible" &&
    fail "$when: cells left undrawn in rows $(awk '$2 == "default" { print $1 }' "$work/visible" | tr '\n' ' ')"
  unexpected=$(comm -23 "$work/band-seen" "$work/band-expected" | tr '\n' ' ')
  [ -z "$unexpected" ] || fail "$when: band colours not in the headless frame: $unexpected"
  is_blue <"$work/band-seen" || fail "$when: no blue in the band: $(cat "$work/band-seen")"
  { rows 0 44; rows 50 99; } >"$work/stars-seen"
  is_blue <"$work/stars-seen" && fail "$when: blue outside the band"
  if [ "$colours" = truecolor ]; then
    grep -qE '^([1-9][0-9]*);\1;\1$' "$work/stars-seen" || fail "$when: no grey stars"
  else
    grep -qE '^(23[2-9]|24[0-9]|25[0-5]|59|102|145|188|231)$' "$work/stars-seen" ||
      fail "$when: no grey stars"
  fi
}

# stopped_and_back HOW N: stopped the Nth time, by Ctrl+Z (key) or SIGTSTP (signal), the intro
# leaves the terminal to the shell as it found it; after fg the picture is whole again.
stopped_and_back() {
  local how=$1 n=$2
  if [ "$how" = key ]; then tmux send-keys -t intro C-z; else kill -TSTP "$(cat "$work/pid")"; fi
  until_true 10 test -s "$work/stty-stopped-$n" || { fail "$how: not stopped within 10 s"; return; }
  cmp -s "$work/stty-before" "$work/stty-stopped-$n" ||
    fail "$how: stopped with the shell's settings changed: $(cat "$work/stty-stopped-$n")"
  on_alternate_screen && fail "$how: stopped on the alternate screen"
  cursor_shown || fail "$how: stopped with the cursor hidden"
  touch "$work/go-on-$n"
  picture_is_right "after $how and fg"
}

picture_is_right "at the start"

case $how in
  key:*) tmux send-keys -t intro "${how#key:}" ;;
  signal:*) kill -"${how#signal:}" "$(cat "$work/pid")" ;;
  suspend)
    stopped_and_back key 1
    stopped_and_back signal 2
    tmux send-keys -t intro Escape
    ;;
  no_stop)
    # Were it stopped, the Esc after Ctrl+Z would reach the shell, not the intro.
    tmux send-keys -t intro C-z
    tmux send-keys -t intro Escape
    ;;
  winch)
    pid=$(cat "$work/pid")
    for _ in $(seq 1000); do kill -WINCH "$pid"; done
    picture_is_right "after 1000 SIGWINCH"
    tmux send-keys -t intro Escape
    ;;
esac
until_true 10 test -s "$work/stty-after" || fail "the intro did not end within 10 s"

[ "$(cat "$work/code" 2>/dev/null)" = "$expected_code" ] ||
  fail "exit code $(cat "$work/code" 2>/dev/null), not $expected_code"
cmp -s "$work/stty-before" "$work/stty-after" ||
  fail "terminal settings changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")"
on_alternate_screen && fail "still on the alternate screen"
cursor_shown || fail "the cursor is hidden"
# The end screen's sixteen rows, line for line, and nothing else above the cursor, which is at
# the start of the row after them.
"$helper" end_text >"$work/end-expected"
[ "$(wc -l <"$work/end-expected")" = 16 ] || fail "the end screen is not sixteen lines"
[ "$(tmux display -p -t intro '#{cursor_x}')" = 0 ] || fail "the cursor is not at a row's start"
tmux capture-pane -p -t intro | head -n "$(tmux display -p -t intro '#{cursor_y}')" \
  >"$work/end-seen"
diff "$work/end-expected" "$work/end-seen" >"$work/end-diff" ||
  fail "the end screen on the terminal is not the text screen's rows: $(cat "$work/end-diff")"
pane | grep -q "$colour_pattern" && fail "colours left on the terminal"

[ $failures -eq 0 ] && echo "ok ($ending)"
[ $failures -eq 0 ]
