#!/usr/bin/env bash
# tools/run-intro as a user runs it, on a build that is already there (it builds nothing here):
# where it runs the intro, what it passes on, and what it says it wrote.
set -u
intro=${KORVEL_INTRO:?}
source_dir=${KORVEL_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export KORVEL_RUN_INTRO_NO_BUILD=1

# A tree of its own: the script, and a build/default whose korvel-intro is either a stand-in that
# writes down how it was started or the real one.
mkdir -p "$work/tree/tools" "$work/tree/build/default"
cp "$source_dir/tools/run-intro" "$work/tree/tools/"
stand_in() {
  cat >"$work/tree/build/default/korvel-intro" <<STUB
#!/usr/bin/env bash
if [ -t 1 ]; then out=terminal; else out=pipe; fi
printf '%s\n%s\n' "\$out" "\$*" >"$work/started.txt"
STUB
  chmod +x "$work/tree/build/default/korvel-intro"
}

# Where there is a display or a terminal, korvel-intro itself chooses, from the options as given.
# Each case: the environment, whether standard output is a terminal, the options, what
# korvel-intro is started with.
stand_in
while IFS='|' read -r environment on_terminal options expected; do
  [ -z "$environment" ] && continue
  rm -f "$work/started.txt"
  # shellcheck disable=SC2086
  command=(env -u DISPLAY -u WAYLAND_DISPLAY $environment "$work/tree/tools/run-intro" $options)
  if [ "$on_terminal" = yes ]; then
    script -qec "$(printf '%q ' "${command[@]}")" /dev/null >/dev/null 2>&1 </dev/null
  else
    "${command[@]}" >/dev/null 2>&1 </dev/null
  fi
  started=$(tail -n 1 "$work/started.txt" 2>/dev/null)
  [ "$started" = "$expected" ] ||
    fail "'$environment' terminal=$on_terminal '$options': started with '$started', not '$expected'"
  if [ "$on_terminal" = yes ]; then
    [ "$(head -n 1 "$work/started.txt")" = terminal ] || fail "'$options' lost the terminal"
  fi
done <<'CASES'
DISPLAY=:9|no|--scale 3|--scale 3
WAYLAND_DISPLAY=w|no||
DISPLAY=|yes||
DISPLAY=|yes|--term|--term
DISPLAY=|yes|--scale 3 --frames 5|--scale 3 --frames 5
DISPLAY=|no||--headless --dump build/frames --frames 936
DISPLAY=|no|--frames 5|--headless --dump build/frames --frames 5
DISPLAY=|no|--frames=5 --keys 3:01|--headless --dump build/frames --frames=5 --keys 3:01
DISPLAY=|no|--keys 3:01|--headless --dump build/frames --frames 936 --keys 3:01
DISPLAY=|no|--term|--term
DISPLAY=|no|--headless --frames 9|--headless --frames 9
DISPLAY=|no|--record x.gif|--record x.gif
DISPLAY=|no|--frames 5 --dump mine|--frames 5 --dump mine
DISPLAY=|no|--help|--help
CASES

# With neither, the real thing: it says what it wrote, counted on disk, over an older run's frames.
ln -sf "$intro" "$work/tree/build/default/korvel-intro"
mkdir -p "$work/tree/build/frames" && touch "$work/tree/build/frames/00500.png"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/tree/tools/run-intro" --frames 5 >"$work/end.txt" \
  2>"$work/said.txt" </dev/null || fail "a headless run through run-intro exited $?"
count=$(ls "$work/tree/build/frames" | wc -l)
[ "$count" -eq 69 ] || fail "run-intro --frames 5 left $count files, not 5 + 64"
grep -q 'Wrote 69 frames to build/frames/: 00001.png to 00005.png the intro, 00006.png to 00069.png the fade' \
  "$work/said.txt" || fail "run-intro --frames 5 said: $(cat "$work/said.txt")"
grep -q 'Call Korvel BBS Now!!!' "$work/end.txt" || fail "run-intro did not pass on the end text"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/tree/tools/run-intro" --scale 3 >/dev/null 2>"$work/said.txt" </dev/null
code=$?
[ $code -eq 2 ] || fail "run-intro --scale 3 headless exited $code, not korvel-intro's 2"

if [ $failures -eq 0 ]; then echo "run-intro: all checks passed"; fi
exit $((failures > 0))
