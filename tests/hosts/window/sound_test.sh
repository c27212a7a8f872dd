#!/usr/bin/env bash
# The window's sound as a person hears it, through SDL's disk driver (SDL_AUDIODRIVER=disk), which
# writes what the device plays to a file on the wall clock, on a virtual X display. A board's
# intro with a tune (tests/fixtures/music/intro.toml) plays its sound track, resampled, in step
# with the pictures, and its notes dying away during the end screen (sound_check says what that is
# held to); M mutes it and brings it back in step; a process stopped and continued drops what is
# late rather than playing it late; --mute and the faithful intro open no device (no file); a
# device that cannot be opened is one line and a silent intro.
set -u
intro=${KORVEL_INTRO:?}
check=${KORVEL_SOUND_CHECK:?}
board=${KORVEL_MUSIC_BOARD:?}
work=$(mktemp -d)
# start_display, start_window_manager, wait_for_exit and the clean-up at the end.
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
give_up() { echo "FAIL: $*"; exit 1; }

for tool in Xvfb openbox wmctrl xdotool; do
  command -v "$tool" >/dev/null || give_up "$tool is not installed (tools/install-deps)"
done

# A display of its own, and a window manager to give the window the keyboard.
start_display 1024x768 || give_up "no Xvfb display"
export SDL_VIDEODRIVER=x11
start_window_manager

# SDL's disk driver says on standard error that it is in use; every other line is the program's.
own_lines() { grep -v -e '^CRITICAL: ' "$1"; }

# play NAME ARGS...: the intro in a window, what it plays into NAME.raw; waits for its window.
play() {
  local name=$1
  shift
  rm -f "$work/$name.raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" "$intro" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  intro_pid=$!
  window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$intro_pid" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "$name: no window appeared"
}

# For the runs whose end screen is not listened to: a key every half second closes it once it
# shows (before, the keys only reach the intro's keyboard buffer).
close_end_screen() {
  while kill -0 "$intro_pid" 2>/dev/null; do
    sleep 0.5
    xdotool key --window "$window" space 2>/dev/null
  done
}

# Waits up to $2 seconds (20) for the intro to end; code is its exit code.
finish() {
  wait_for_exit "${2:-20}" "$1"
  [ $code -eq 0 ] || fail "$1: exited $code, not 0: $(cat "$work/$1.err")"
  [ -s "$work/$1.out" ] || fail "$1: printed no end text"
  [ -z "$(own_lines "$work/$1.err")" ] || fail "$1: said $(own_lines "$work/$1.err")"
}

# Esc in frame 300 (4.3 s), the fade, the end screen for its five seconds: every stretch played
# is the sound track's, nearly all of it, in step, to the last of the notes dying away.
play plain --intro "$board" --frames 300
finish plain
"$check" "$board" 48000 "$work/plain.raw" 300 window || fail "plain: not the sound track, in step"

# M mutes and unmutes: a second of silence in the middle, the sound after it where the picture
# is then (the delay from track to device as before), only the muted second missing.
play mute_key --intro "$board" --frames 400
sleep 1.5
xdotool key --window "$window" m
sleep 1
xdotool key --window "$window" m
finish mute_key
if result=$("$check" "$board" 48000 "$work/mute_key.raw" 400 window 60); then
  echo "$result"
  gap=$(sed -n 's/.*longest silence between pieces \([0-9]*\) ms.*/\1/p' <<<"$result")
  [ "${gap:-0}" -ge 700 ] || fail "mute_key: M did not silence it for a second: $result"
else
  fail "mute_key: $result"
fi

# Stopped for two seconds and continued: the frames it missed are run at once and their sound,
# late, is dropped, so the delay from track to device comes out about two seconds shorter (the
# disk driver's clock stood still too) and the sound goes on with the picture.
play stopped --intro "$board" --frames 500
sleep 1.5
kill -STOP "$intro_pid"
sleep 2
kill -CONT "$intro_pid"
finish stopped
"$check" "$board" 48000 "$work/stopped.raw" 500 window 50 2600 1500 ||
  fail "stopped: the late sound was not dropped"

# --mute, and the faithful intro, which has no tune: no device opened, so no file.
play muted --intro "$board" --mute --frames 30
close_end_screen
finish muted
[ -e "$work/muted.raw" ] && fail "--mute opened a sound device"
play faithful --frames 30
close_end_screen
finish faithful
[ -e "$work/faithful.raw" ] && fail "the faithful intro opened a sound device"

# A sound device that cannot be opened: one line, and the intro runs silent to its end.
SDL_AUDIODRIVER=no-such-driver "$intro" --intro "$board" --frames 30 >"$work/none.out" \
  2>"$work/none.err" &
intro_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$intro_pid" 2>/dev/null | head -1)
close_end_screen
wait_for_exit
[ $code -eq 0 ] || fail "without a sound device it exited $code"
[ "$(wc -l <"$work/none.err")" -eq 1 ] && grep -q '^korvel-intro: no sound: .*; the intro runs silent$' "$work/none.err" ||
  fail "without a sound device it did not say so in one line: $(cat "$work/none.err")"
[ -s "$work/none.out" ] || fail "without a sound device it printed no end text"

[ $failures -eq 0 ] || exit 1
echo "window sound: all passed"
