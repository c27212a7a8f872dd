# shellcheck shell=bash
# Sourced by the window's tests, after work=$(mktemp -d) and with fail and give_up defined: an X
# display and a window manager of the test's own, the intro run on it, and all of them ended and
# $work removed when the test ends, however it ends. The intro's pid goes in intro_pid.
xvfb=
intro_pid=
window_manager=
cleanup() {
  [ -n "$intro_pid" ] && kill "$intro_pid" 2>/dev/null
  [ -n "$window_manager" ] && kill "$window_manager" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, on a free number, $1 in size; a server that does not come up is tried
# again.
start_display() {
  for attempt in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -1 "$work/display")"
      return 0
    fi
    echo "Xvfb did not start (attempt $attempt): $(tail -1 "$work/xvfb.log")"
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=
  done
  return 1
}

# A window manager, as on a desktop: fullscreen, closing a window, its smallest size and the
# keyboard's focus go through it.
start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  window_manager=$!
  for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.05
  done
  wmctrl -m >/dev/null 2>&1 || give_up "openbox did not start: $(tail -1 "$work/openbox.log")"
}

# wait_for_exit [SECONDS] [WHAT]: waits up to SECONDS (10) for the intro to end, killing it if it
# does not (a failure, named by WHAT), and sets code to its exit code.
wait_for_exit() {
  for _ in $(seq $((${1:-10} * 20))); do
    kill -0 "$intro_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$intro_pid" 2>/dev/null; then
    kill -KILL "$intro_pid"
    fail "${2:+$2: }the intro did not end"
  fi
  wait "$intro_pid"
  code=$?
  intro_pid=
}
