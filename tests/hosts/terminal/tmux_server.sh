# shellcheck shell=bash
# Sourced by the terminal's tmux tests, after work=$(mktemp -d), with a name for the server as its
# argument: a tmux server of the test's own (its socket named by the test and its pid, so tests
# running at once never meet), killed and $work removed when the test ends, however it ends.
socket=$1-$$
tmux() { command tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# until_true SECONDS COMMAND...: true as soon as the command succeeds, false when time runs out.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}
