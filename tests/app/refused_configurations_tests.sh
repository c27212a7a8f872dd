#!/usr/bin/env bash
# Configuring with a part of the build on whose Debian package is missing stops, naming the
# package to install and the option that leaves that part out. Each case hides one thing (a
# package CMake cannot find, a tool that fails as it would without the package) from a
# configuration of its own.
set -u
source_dir=${KORVEL_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A clang older than the page takes, and a g++ whose -m16 finds no 32-bit C headers.
printf '#!/bin/sh\n[ "$1" = -dumpversion ] && echo 13.0.1\n' >"$work/clang++-13"
printf '#!/bin/sh\necho "fatal error: gnu/stubs-32.h: No such file or directory" >&2\nexit 1\n' \
  >"$work/g++-without-i386"
chmod +x "$work/clang++-13" "$work/g++-without-i386"

n=0
while IFS='|' read -r args package option; do
  [ -z "$option" ] && continue
  n=$((n + 1))
  # shellcheck disable=SC2086
  cmake -S "$source_dir" -B "$work/build-$n" -G "${KORVEL_GENERATOR:?}" $args \
    >"$work/out.txt" 2>&1
  code=$?
  said=$(tr '\n' ' ' <"$work/out.txt" | tr -s ' ')
  [ $code -ne 0 ] || fail "'$args' configured"
  grep -qF "CMake Error" "$work/out.txt" || fail "'$args' stopped without an error: $said"
  grep -qF "$package" <<<"$said" || fail "'$args' does not name $package: $said"
  grep -qF -- "-D$option=OFF" <<<"$said" || fail "'$args' does not name -D$option=OFF: $said"
done <<CASES
-DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON|libsdl2-dev|KORVEL_WINDOW
-DPKG_CONFIG_EXECUTABLE=$work/none -DKORVEL_WINDOW=OFF|libavcodec-dev|KORVEL_CAPTURE
-DPKG_CONFIG_EXECUTABLE=$work/none -DKORVEL_WINDOW=OFF -DKORVEL_CAPTURE=OFF|libtelnet-dev|KORVEL_CALLERS
-Dkorvel_dos_cxx=$work/g++-without-i386|libc6-dev-i386|KORVEL_DOS
-DKORVEL_WASM_CXX=$work/clang++-13|clang-14|KORVEL_WEB
-DKORVEL_WASI_SYSROOT=$work/none -DKORVEL_WEB=OFF|wasi-libc|KORVEL_BUILDER
-DKORVEL_WASM_CXX=$work/clang++-13 -DKORVEL_WEB=OFF|clang-14|KORVEL_BUILDER
-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|libgtest-dev|KORVEL_TESTS
-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|libbenchmark-dev|KORVEL_BENCHMARKS
CASES
[ $n -eq 9 ] || fail "ran $n cases, not 9"

# The command line's parser is no option to leave out: without it the error names the package.
cmake -S "$source_dir" -B "$work/build-cli11" -G "$KORVEL_GENERATOR" -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON \
  >"$work/out.txt" 2>&1 && fail "configured without CLI11"
grep -qF libcli11-dev "$work/out.txt" || fail "without CLI11 the error does not name libcli11-dev"
# Nor is the content file's.
cmake -S "$source_dir" -B "$work/build-toml" -G "$KORVEL_GENERATOR" \
  -DKORVEL_TOMLPLUSPLUS_INCLUDE_DIR="$work/none" >"$work/out.txt" 2>&1 && fail "configured without toml++"
grep -qF libtomlplusplus-dev "$work/out.txt" || fail "without toml++ the error does not name libtomlplusplus-dev"

if [ $failures -eq 0 ]; then echo "refused configurations: all $n checks passed"; fi
exit $((failures > 0))
