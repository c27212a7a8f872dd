#!/usr/bin/env bash
# The frame rate of FPS.COM under DOSBox at each given speed (cycles per emulated millisecond),
# to find where the intro drops from 70 frames a second to half rate. Emulated time: the figures
# do not depend on how fast or busy this machine is.
#   bench/dos/frame_rate.sh [BUILD_DIR] [CYCLES...]    e.g. bench/dos/frame_rate.sh build/default 3000 1000 900
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/default}
shift || true
cycles=("$@")
[ ${#cycles[@]} -gt 0 ] || cycles=(auto 2000 1200 1000 950 900 800)
com="$build/hosts/dos/FPS.COM"
[ -f "$com" ] || { echo "no $com: build first (cmake --build --preset default)" >&2; exit 2; }
for c in "${cycles[@]}"; do
  python3 "$here/../../tests/hosts/dos/dosbox_run.py" --rate-only --seconds 12 --cycles "$c" \
    --fps-com "$com" --work "$build/hosts/dos/bench-$c" | grep -v ': passed$'
done
