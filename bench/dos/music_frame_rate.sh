#!/usr/bin/env bash
# The frame rate of a board's DOS program with its tune playing (MUSICFPS.COM given the fixture
# tune), under DOSBox with an AdLib at each given speed (cycles per emulated millisecond). The
# goal: 70 frames a second at DOSBox's default 3,000. Emulated time, counted against the BIOS
# clock: the figures do not depend on how fast or busy this machine is.
#   bench/dos/music_frame_rate.sh [BUILD_DIR] [CYCLES...]    e.g. bench/dos/music_frame_rate.sh build/default 3000 1500
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/default}
shift || true
cycles=("$@")
[ ${#cycles[@]} -gt 0 ] || cycles=(3000 2000 1500 1200 1000)
com="$build/hosts/dos/MUSICFPS.COM"
[ -f "$com" ] || { echo "no $com: build first (cmake --build --preset default)" >&2; exit 2; }
for c in "${cycles[@]}"; do
  python3 "$here/../../tests/hosts/dos/dosbox_music.py" --rate-only --seconds 12 --cycles "$c" \
    --tune "$here/../../tests/fixtures/music/tune.rad" --fps-com "$com" \
    --fps-elf "$build/hosts/dos/korvel_dos_music_fps_com.elf" \
    --work "$build/hosts/dos/bench-music-$c" | grep -v ': passed$'
done
