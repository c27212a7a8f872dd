#!/usr/bin/env bash
# The window as a person sees it, on a virtual X display: korvel-intro opens its window, which
# shows exactly one frame of the intro at 4:3; Esc held for 50 ms fades it out to the end screen;
# a key closes that; the exit code is 0 and standard output is the end screen's rows as lines.
# Then the same run ended by SIGTERM (exit 143), and one closed through the window manager (exit
# 0): at once, the same output. F11 and Alt+Enter go fullscreen and back; Ctrl+F5 writes
# screenshots of the intro and of the end screen; in a window smaller than 640 x 400 the end
# screen is averaged down. All of it twice: through the window's surface and through SDL's
# renderer. A board's own intro and its ANSI end screen, against the headless run. Then the other
# stop signals, a small desktop, and the X server going away. And with
# no display at all, or one that cannot be reached, a message.
set -u
intro=${KORVEL_INTRO:?}
match=${KORVEL_FRAME_MATCH:?}
work=$(mktemp -d)
# start_display, start_window_manager, wait_for_exit and the clean-up at the end.
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
give_up() { echo "FAIL: $*"; [ -f "$work/err.txt" ] && cat "$work/err.txt"; exit 1; }

for tool in Xvfb openbox wmctrl xdotool import; do
  command -v "$tool" >/dev/null || give_up "$tool is not installed (tools/install-deps)"
done

# What the window must match: the end screen's sixteen rows as lines, from the bytes DOS printed
# (a line break, then the 80-column rows run together), and the headless run's first frames.
# The window's first screenshot comes well inside the first 1000 frames (14 s).
"$intro" --headless --frames 5 >"$work/dos.txt" || give_up "the headless run failed"
awk '{ gsub(/\r/, ""); all = all $0 }
  END { for (i = 1; i <= length(all); i += 80) { row = substr(all, i, 80); sub(/ +$/, "", row); print row } }' \
  "$work/dos.txt" >"$work/expected.txt"
[ "$(wc -l <"$work/expected.txt")" -eq 16 ] || give_up "the end text is not 16 rows: $(cat -A "$work/expected.txt")"
"$intro" --headless --frames 1000 --dump "$work/frames" >/dev/null || give_up "the dump failed"

# Without any display: a one-line pointer to the other ways to run, exit 1, nothing on standard
# output. (Standard output is a file here, so the terminal host does not stand in.)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$intro" </dev/null >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ $code -eq 1 ] || fail "with no display the intro exited $code, not 1"
[ -s "$work/out.txt" ] && fail "with no display the intro wrote to standard output"
grep -q -- '--headless' "$work/err.txt" && grep -q -- '--term' "$work/err.txt" ||
  fail "with no display the message does not point to --headless and --term: $(cat "$work/err.txt")"

# A display that is named but cannot be reached, as with a stale DISPLAY over SSH: one line that
# says so, also where libwayland would add one of its own for want of XDG_RUNTIME_DIR.
absent=99
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=":$absent" "$intro" </dev/null \
  >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ $code -eq 1 ] || fail "with display :$absent unreachable the intro exited $code, not 1"
[ -s "$work/out.txt" ] && fail "with display :$absent unreachable the intro wrote to standard output"
[ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q "display :$absent cannot be reached" "$work/err.txt" ||
  fail "with display :$absent unreachable the message is not one line saying so: $(cat "$work/err.txt")"

start_display 1024x768 || give_up "no Xvfb display"
export SDL_VIDEODRIVER=x11

start_window_manager

# Starts the intro in a window and sets window to its X id. The window is titled title: the
# faithful intro's, unless the caller names the board's.
open_window() {
  "$intro" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  intro_pid=$!
  local title=${title:-Korvel BBS}
  window=$(timeout 15 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ] || give_up "no window titled $title appeared: $(wmctrl -l)"
}

shoot() { import -window "$window" "png:$work/$1.png" 2>/dev/null; }

# Waits up to 5 s for the window to take the size WIDTHxHEIGHT.
wait_for_size() {
  for _ in $(seq 100); do
    xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $1\$" && return 0
    sleep 0.05
  done
  fail "the window did not become $1: $(xdotool getwindowgeometry "$window" | tail -1)"
}

# Sets frame to the intro frame the window shows, of the headless frames in $2 (the faithful
# intro's by default), once it shows one after frame $3 (0 by default). A screenshot can catch the
# window while it is being updated, the more often the busier the machine, and a window just
# mapped may not have drawn yet: tries for up to 10 s before judging.
matching_frame() {
  local after=${3:-0} seen= deadline=$((SECONDS + 10))
  frame=
  while [ $SECONDS -lt $deadline ]; do
    if shoot "$1" && seen=$("$match" "$work/$1.png" "${2:-$work/frames}" 1 1000 2>"$work/match.txt"); then
      if [ "$seen" -gt "$after" ]; then
        frame=$seen
        return 0
      fi
    fi
    kill -0 "$intro_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "$seen" ]; then
    fail "the intro did not go on: after frame $after the window still shows frame $seen"
  else
    fail "the window shows no frame of the intro: $(cat "$work/match.txt")"
  fi
  return 1
}

# Waits up to 10 s for the window to show the end screen.
wait_for_end_screen() {
  local deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ] && kill -0 "$intro_pid" 2>/dev/null; do
    shoot end && "$match" --end-screen "$work/end.png" 2>"$work/match.txt" && return 0
    sleep 0.05
  done
  fail "no end screen in the window: $(cat "$work/match.txt")"
  return 1
}

# Waits up to 10 s for the window manager to list the window, as a close through it needs.
wait_for_managed() {
  local deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    wmctrl -l | grep -q ' Korvel BBS$' && return 0
    sleep 0.05
  done
  fail "the window manager never listed the window: $(wmctrl -l)"
  return 1
}

# Waits up to 5 s for Ctrl+F5's two files, each complete once it has any bytes.
wait_for_shots() {
  for _ in $(seq 100); do
    [ -s "$1.png" ] && [ -s "$1-4x3.png" ] && return 0
    sleep 0.05
  done
  fail "Ctrl+F5 wrote no $1.png and $1-4x3.png: $(tail -1 "$work/err.txt")"
  return 1
}

# Sets frame to the headless frame a raw screenshot is, byte for byte.
raw_frame() {
  frame=
  for f in "$work"/frames/*.png; do
    if cmp -s "$1" "$f"; then
      frame=$(basename "$f" .png)
      return 0
    fi
  done
  fail "the screenshot $1 is no headless frame"
  return 1
}

# Waits up to 10 s for the window to show the text screen $2 (Ctrl+F5's raw end screen) averaged
# down to the window's size: the end screen in a window smaller than 640 x 400. The cursor
# blinks, and is on or off as in $2 about every quarter second.
averaged_end_screen() {
  local deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    if shoot "$1" && "$match" --averaged "$work/$1.png" "$2" 2>"$work/match.txt"; then
      return 0
    fi
    sleep 0.05
  done
  fail "the window at $(xdotool getwindowgeometry "$window" | tail -1 | tr -s ' ') shows no" \
    "end screen averaged down: $(cat "$work/match.txt")"
}

# Every check of the window, presenting through $1: "surface", which the software rasteriser
# here picks by itself, or "renderer", as with a real GPU, which it has to be asked for.
window_checks() {
  # Screenshots go to the current directory, one for each way of presenting.
  mkdir "$work/shots-$1" && cd "$work/shots-$1" || give_up "no directory for screenshots"

  KORVEL_WINDOW_STATS=1 open_window
  matching_frame first
  first=$frame
  matching_frame later "" "${first:-0}"
  later=$frame

  # Ctrl+F5: the picture on show as it is, exactly the headless frame, and the same frame at 4:3;
  # where they went on standard error. A second press takes new names and leaves the first as
  # they were, and the intro goes on meanwhile.
  xdotool mousemove --window "$window" 10 10
  xdotool key ctrl+F5
  if wait_for_shots korvel-0001 && raw_frame korvel-0001.png; then
    shot=$frame
    big=$("$match" korvel-0001-4x3.png "$work/frames" 1 1000 2>"$work/match.txt") ||
      fail "korvel-0001-4x3.png is no frame at 4:3: $(cat "$work/match.txt")"
    [ "$big" = "$((10#$shot))" ] || fail "the screenshots are frames $shot and $big"
    grep -q "screenshot .*/shots-$1/korvel-0001.png and korvel-0001-4x3.png" "$work/err.txt" ||
      fail "Ctrl+F5 did not say where: $(cat "$work/err.txt")"
    cp korvel-0001.png korvel-0001-4x3.png "$work"
    # Once the window shows a later frame, the next press cannot take the same one.
    matching_frame after-the-first-shot "" "$((10#$shot))"
    xdotool key ctrl+F5
    if wait_for_shots korvel-0002 && raw_frame korvel-0002.png; then
      [ "$((10#$frame))" -gt "$((10#$shot))" ] || fail "the second screenshot is frame $frame, the first $shot"
    fi
    cmp -s korvel-0001.png "$work/korvel-0001.png" && cmp -s korvel-0001-4x3.png "$work/korvel-0001-4x3.png" ||
      fail "the second screenshot changed the first"
  fi

  # F11 and Alt+Enter toggle fullscreen, the whole 1024 x 768 screen here, and back; the picture
  # is still exactly the intro's at either size.
  xdotool mousemove --window "$window" 10 10
  xdotool key F11
  wait_for_size 1024x768
  matching_frame fullscreen
  xdotool keydown alt key Return keyup alt
  wait_for_size 640x480
  matching_frame windowed

  # Held as long as a person's quick press: long enough for the intro's test at the end of a frame.
  xdotool mousemove --window "$window" 10 10
  xdotool keydown Escape
  sleep 0.05
  xdotool keyup Escape

  # The fade takes about 0.9 s; then the end screen stays until a key.
  wait_for_end_screen
  # A screenshot of the end screen is of the text screen drawn, and leaves it on show.
  xdotool key ctrl+F5
  if wait_for_shots korvel-0003; then
    for f in korvel-0003.png korvel-0003-4x3.png; do
      "$match" --end-screen "$f" 2>"$work/match.txt" || fail "$f is no end screen: $(cat "$work/match.txt")"
    done
    kill -0 "$intro_pid" 2>/dev/null || fail "Ctrl+F5 closed the end screen"
  fi
  xdotool key space
  wait_for_exit
  [ "$code" -eq 0 ] || fail "the window run exited $code"
  cmp -s "$work/out.txt" "$work/expected.txt" || fail "standard output is not the end screen's rows"
  grep -q "presented through the $1\$" "$work/err.txt" ||
    fail "the window did not present through the $1: $(grep presented "$work/err.txt")"

  # SIGTERM in the middle of the intro: the end text all the same, exit 143 as for any program
  # SIGTERM ends, no end screen to wait for.
  open_window
  matching_frame sigterm
  kill -TERM "$intro_pid"
  started=$(date +%s%N)
  wait_for_exit
  took_ms=$((($(date +%s%N) - started) / 1000000))
  [ "$code" -eq 143 ] || fail "after SIGTERM the intro exited $code, not 143"
  # Not a speed figure: well under the seconds an end screen would have kept it.
  [ "$took_ms" -lt 3000 ] || fail "after SIGTERM the intro took $took_ms ms to end"
  cmp -s "$work/out.txt" "$work/expected.txt" || fail "after SIGTERM standard output differs"

  # Closed through the window manager, as with the title bar's close button: the same.
  open_window
  matching_frame close
  wait_for_managed
  wmctrl -c 'Korvel BBS'
  wait_for_exit
  [ "$code" -eq 0 ] || fail "after closing the window the intro exited $code"
  cmp -s "$work/out.txt" "$work/expected.txt" || fail "after closing the window standard output differs"

  # Smaller than the text screen, the end screen is averaged down rather than missing every other
  # row and column of its letters: at --scale 1, then shrunk across and grown down.
  if [ -s korvel-0003.png ]; then
    open_window --scale 1 --frames 30
    wait_for_size 320x240
    averaged_end_screen small korvel-0003.png
    xdotool windowsize "$window" 560 420
    wait_for_size 560x420
    averaged_end_screen between korvel-0003.png
    xdotool key space
    wait_for_exit
    [ "$code" -eq 0 ] || fail "the small window's run exited $code"
    cmp -s "$work/out.txt" "$work/expected.txt" || fail "the small window's standard output differs"
  fi
  cd "$work" || give_up "no work directory"
}

window_checks surface
first_surface=$first later_surface=$later
KORVEL_WINDOW_PRESENT=renderer
export KORVEL_WINDOW_PRESENT
window_checks renderer
unset KORVEL_WINDOW_PRESENT

# A board's own intro from its content file: the window shows its headless frames, then its ANSI
# end screen in colour, which Ctrl+F5 writes exactly as the headless run draws it into end.png
# (the cursor on; it blinks, so a few tries), and standard output is what the headless run prints.
board=${KORVEL_BOARD:?}
"$intro" --headless --frames 1000 --intro "$board" --dump "$work/board-frames" >"$work/board-text.txt" ||
  give_up "the board's headless run failed"
[ -s "$work/board-frames/end.png" ] || give_up "the board's headless run drew no end.png"
mkdir "$work/shots-board" && cd "$work/shots-board" || give_up "no directory for screenshots"
# Titled by the board: its ANSI art's SAUCE title, as the content file has no title of its own.
title='Nova BBS end screen' open_window --intro "$board"
matching_frame board-first "$work/board-frames"
matching_frame board-later "$work/board-frames" "${frame:-0}"
xdotool mousemove --window "$window" 10 10
xdotool keydown Escape
sleep 0.05
xdotool keyup Escape
# Screenshots until one is the end screen, for up to 15 s: those of the fade, about 0.9 s, are
# not, and neither are those with the cursor off.
shown=
shots=0
deadline=$((SECONDS + 15))
while [ -z "$shown" ] && [ $SECONDS -lt $deadline ] && kill -0 "$intro_pid" 2>/dev/null; do
  shots=$((shots + 1))
  printf -v name 'korvel-%04d' $shots
  xdotool key ctrl+F5
  wait_for_shots "$name" || break
  cmp -s "$name.png" "$work/board-frames/end.png" && shown=yes
done
[ -n "$shown" ] || fail "none of $shots screenshots of the board's end screen is its end.png"
xdotool key space
wait_for_exit
[ "$code" -eq 0 ] || fail "the board's window run exited $code"
cmp -s "$work/out.txt" "$work/board-text.txt" || fail "the board's standard output is not the headless run's"
cd "$work" || give_up "no work directory"

# The other signals that end a program from outside, each 128 + its number, the end text still
# printed, during the intro and during the end screen.
for signal in INT HUP QUIT; do
  for when in intro end-screen; do
    if [ $when = intro ]; then
      open_window
      matching_frame "sig$signal"
    else
      open_window --frames 5
      wait_for_end_screen
    fi
    kill -$signal "$intro_pid"
    wait_for_exit
    expected_code=$((128 + $(kill -l $signal)))
    [ "$code" -eq $expected_code ] || fail "after SIG$signal during the $when the intro exited $code, not $expected_code"
    cmp -s "$work/out.txt" "$work/expected.txt" || fail "after SIG$signal during the $when standard output differs"
  done
done

# On a small desktop, 800 x 600: a --scale too large for it becomes the largest that fits, with a
# line that says so, and the window is never made smaller than 320 x 240. Then the X server goes
# away under the running intro: one line, exit 1, the end text all the same.
kill "$window_manager" "$xvfb" 2>/dev/null
wait "$window_manager" "$xvfb" 2>/dev/null
window_manager= xvfb=
start_display 800x600 || give_up "no small Xvfb display"
start_window_manager
open_window --scale 10
wait_for_size 640x480
grep -q -- "--scale 10 would make a window of 3200 x 2400, larger than the desktop's 800 x 600; the window is 640 x 480 (--scale 2)" "$work/err.txt" ||
  fail "--scale 10 on 800 x 600 did not say it was brought down: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "--scale 10 on 800 x 600 said more than one line: $(cat "$work/err.txt")"
xdotool windowsize "$window" 100 100
wait_for_size 320x240
wmctrl -c 'Korvel BBS'
wait_for_exit

open_window
matching_frame before-the-server-goes
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
wait_for_exit
[ "$code" -eq 1 ] || fail "after the X server went away the intro exited $code, not 1"
cmp -s "$work/out.txt" "$work/expected.txt" || fail "after the X server went away standard output differs"
[ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q "connection to display $DISPLAY was lost" "$work/err.txt" ||
  fail "after the X server went away the message is not one line saying so: $(cat "$work/err.txt")"

if [ $failures -eq 0 ]; then
  echo "window: all checks passed through the surface (frames $first_surface, $later_surface) and" \
    "the renderer (frames $first, $later): screenshots, fullscreen and back, Esc, end screen," \
    "averaged in a small window, a board's own intro, SIGTERM, SIGINT, SIGHUP, SIGQUIT, closing," \
    "an unreachable" \
    "display, a --scale too large, the smallest window, the X server going away"
fi
exit $((failures > 0))
