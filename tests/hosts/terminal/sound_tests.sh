#!/usr/bin/env bash
# The terminal's sound, through SDL's disk driver (SDL_AUDIODRIVER=disk), which writes what the
# device plays to a file: in a detached tmux pane with job control, as a person runs it. With
# --sound a board's tune (tests/fixtures/music/intro.toml) plays its sound track, resampled, in
# step with the frames until Esc's fade ends (sound_check says what that is held to, finding the
# frame Esc came in from the sound itself), also across Ctrl+Z and fg; without --sound, and for
# the faithful intro, which has no tune, no device is opened (no file); one that cannot be opened
# is one line.
set -u
intro=$(realpath "${KORVEL_INTRO:?}")
check=${KORVEL_SOUND_CHECK:?}
board=$(realpath "${KORVEL_MUSIC_BOARD:?}")
work=$(mktemp -d)
# Its own tmux server, until_true, and the clean-up at the end.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_server.sh" korvel-term-sound
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The pane's shell: NAME and the intro's options; NAME.stopped once the intro stops (148, as
# Ctrl+Z leaves it), fg once NAME.go-on exists, its exit code in NAME.code.
cat >"$work/pane.sh" <<EOF
set -m
cd "$work"
name=\$1
shift
driver=disk
[ "\$name" = no_device ] && driver=no-such-driver
SDL_AUDIODRIVER=\$driver SDL_DISKAUDIOFILE="$work/\$name.raw" "$intro" --term "\$@" 2>"\$name.err"
code=\$?
if [ \$code = 148 ]; then
  touch "\$name.stopped"
  until [ -e "\$name.go-on" ]; do sleep 0.1; done
  fg >/dev/null
  code=\$?
fi
echo \$code >"\$name.code"
exec sleep 600
EOF

# run NAME HOW OPTIONS...: the intro in a pane of its own, ended by Esc after about three
# seconds; HOW suspend first stops it with Ctrl+Z for a second and brings it back with fg.
run() {
  local name=$1 how=$2
  shift 2
  tmux new-session -d -s "$name" -x 160 -y 50 "bash --norc --noprofile $work/pane.sh $name $*" ||
    { fail "$name: tmux would not start"; return; }
  sleep 1.5
  if [ "$how" = suspend ]; then
    tmux send-keys -t "$name" C-z
    until_true 10 test -e "$work/$name.stopped" || fail "$name: Ctrl+Z did not stop it"
    sleep 1
    touch "$work/$name.go-on"
    sleep 0.5
  else
    sleep 1.5
  fi
  tmux send-keys -t "$name" Escape
  until_true 15 test -s "$work/$name.code" || { fail "$name: the intro did not end"; return; }
  [ "$(cat "$work/$name.code")" = 0 ] ||
    fail "$name: exited $(cat "$work/$name.code"): $(cat "$work/$name.err")"
  [ "$name" = no_device ] ||
    { grep -v -e '^CRITICAL: ' "$work/$name.err" | grep -q . && fail "$name: said $(cat "$work/$name.err")"; }
  tmux kill-session -t "$name"
}

run sound esc --sound --intro "$board"
"$check" "$board" 48000 "$work/sound.raw" auto terminal || fail "--sound: not the sound track, in step"

run suspended suspend --sound --intro "$board"
"$check" "$board" 48000 "$work/suspended.raw" auto terminal ||
  fail "--sound across Ctrl+Z and fg: not the sound track, in step"

# A sound device that cannot be opened: one line, said before the terminal is taken, and the
# intro runs silent to its end.
run no_device esc --sound --intro "$board"
[ "$(wc -l <"$work/no_device.err")" -eq 1 ] &&
  grep -q '^korvel-intro: no sound: .*; the intro runs silent$' "$work/no_device.err" ||
  fail "without a sound device it did not say so in one line: $(cat "$work/no_device.err")"

run silent esc --intro "$board"
[ -e "$work/silent.raw" ] && fail "without --sound a sound device was opened"
run faithful esc --sound
[ -e "$work/faithful.raw" ] && fail "the faithful intro opened a sound device"

[ $failures -eq 0 ] || exit 1
echo "terminal sound: all passed"
