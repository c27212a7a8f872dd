#!/usr/bin/env bash
# korvel-intro configured by the minimal preset, without the window, --record, the DOS program
# and the pages, as on a machine with only a compiler, CMake and libpng: it looks for none of
# their tools and libraries, links none of them, runs headless, and answers what it lacks with one
# line and exit code 2.
set -u
source_dir=${KORVEL_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

build=$work/build
if ! cmake -S "$source_dir" --preset minimal -B "$build" -G "${KORVEL_GENERATOR:?}" \
    -DCMAKE_CXX_COMPILER="${KORVEL_CXX:?}" -DKORVEL_WERROR=ON >"$work/configure.txt" 2>&1; then
  cat "$work/configure.txt"
  echo "FAIL: the build without the optional hosts does not configure"
  exit 1
fi
# What only the hosts left out need.
found=$(grep -E '^(SDL2_DIR|PKG_CONFIG_EXECUTABLE|KORVEL_WASM_CXX|KORVEL_WASM_LD|KORVEL_WASI_SYSROOT|korvel_dos_cxx|KORVEL_NODE)[:=]' \
  "$build/CMakeCache.txt")
[ -z "$found" ] || fail "configuring looked for what the hosts left out need: $found"

if ! cmake --build "$build" --target korvel-intro -j 4 >"$work/build.txt" 2>&1; then
  cat "$work/build.txt"
  echo "FAIL: korvel-intro without the optional hosts does not build"
  exit 1
fi
intro=$build/korvel-intro
linked=$(ldd "$intro" | grep -iE 'sdl|avcodec|avformat|avutil|swscale')
[ -z "$linked" ] || fail "korvel-intro links libraries of hosts it has not got: $linked"

# A headless run: the whole end text, exit 0.
"$intro" --headless --frames 5 >"$work/end.txt" 2>"$work/err.txt" || fail "headless run exited $?"
[ "$(wc -c <"$work/end.txt")" -eq 1284 ] || fail "headless run did not print the 1,284 bytes of end text"
[ -s "$work/err.txt" ] && fail "headless run wrote to standard error: $(cat "$work/err.txt")"

# What it lacks: exactly this line on standard error, nothing on standard output, no file, code 2.
while IFS='|' read -r args expected; do
  [ -z "$expected" ] && continue
  # shellcheck disable=SC2086
  (cd "$work" && "$intro" $args >out.txt 2>err.txt </dev/null)
  code=$?
  [ $code -eq 2 ] || fail "'$args' exited $code, not 2"
  [ -s "$work/out.txt" ] && fail "'$args' wrote to standard output"
  [ "$(cat "$work/err.txt")" = "korvel-intro: this build has no $expected" ] ||
    fail "'$args' said '$(cat "$work/err.txt")', not that this build has no $expected"
  [ -e "$work/x.mkv" ] && fail "'$args' left x.mkv"
  rm -f "$work/out.txt" "$work/err.txt"
done <<'CASES'
--record x.mkv|recording (configured without FFmpeg)
--record x.mkv --frames 5|recording (configured without FFmpeg)
|window (configured without SDL2)
--frames 10|window (configured without SDL2)
--term --sound|sound (configured without SDL2)
--sound --intro x.toml|sound (configured without SDL2)
--fullscreen --scale 2|window (configured without SDL2)
door|door (configured without libtelnet)
serve --listen 127.0.0.1:0|serve (configured without libtelnet)
CASES

help=$("$intro" --help)
for host in 'window (configured without SDL2)' '--record (configured without FFmpeg)' \
  'door and serve (configured without libtelnet)' '--sound (configured without SDL2)'; do
  grep -qF "This build has no $host;" <<<"$help" || fail "--help does not say this build has no $host"
done
grep -qF 'This build has no --term' <<<"$help" && fail "--help says this build has no --term"
"$intro" --version | grep -qx "korvel-intro ${KORVEL_VERSION:?}" || fail "--version is not ${KORVEL_VERSION}"

if [ $failures -eq 0 ]; then echo "build without the optional hosts: all checks passed"; fi
exit $((failures > 0))
