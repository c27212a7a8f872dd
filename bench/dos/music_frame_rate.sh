#!/usr/bin/env bash
# The frame rate of a board's DOS program with a tune playing (MUSICFPS.COM given the tune), under
# DOSBox with an AdLib at each given speed (cycles per emulated millisecond), for the fixture tune
# (three channels, a line every six ticks) and the DOSBox test's 32 KiB one (nine channels, a note
# and an instrument on each of them every tick: as busy as a tune can be). The goal: 70 frames a
# second at DOSBox's default 3,000. Emulated time, counted against the BIOS clock: the figures do
# not depend on how fast or busy this machine is.
#   bench/dos/music_frame_rate.sh [BUILD_DIR] [CYCLES...]    e.g. bench/dos/music_frame_rate.sh build/default 3000 1500
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/default}
shift || true
cycles=("$@")
[ ${#cycles[@]} -gt 0 ] || cycles=(3000 1500 1000)
com="$build/hosts/dos/MUSICFPS.COM"
big="$build/tests/hosts/dos/big-tune/big.rad"
for file in "$com" "$big"; do
  [ -f "$file" ] || { echo "no $file: build first (cmake --build --preset default)" >&2; exit 2; }
done
for tune in "$here/../../tests/fixtures/music/tune.rad" "$big"; do
  echo "$(basename "$tune"), $(stat -c %s "$tune") bytes:"
  for c in "${cycles[@]}"; do
    python3 "$here/../../tests/hosts/dos/dosbox_music.py" --rate-only --seconds 12 --cycles "$c" \
      --tune "$tune" --fps-com "$com" --fps-elf "$build/hosts/dos/korvel_dos_music_fps_com.elf" \
      --work "$build/hosts/dos/bench-music-$c" | grep -v ': passed$'
  done
done
