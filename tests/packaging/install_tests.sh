#!/usr/bin/env bash
# korvel-intro installed as a user or Debian installs it.
#   install: `cmake --install --strip` into a staging directory (DESTDIR and a prefix of its
#            own): every file where it belongs with its mode and nothing else, the installed
#            command running exactly as the built one, the manual page, the desktop entry and
#            the icons well formed.
#   deb:     the .deb CPack makes: the same files under /usr, its control fields, and lintian
#            (when installed) without errors or warnings.
set -u
part=${1:?install or deb}
intro=${KORVEL_INTRO:?}
source_dir=${KORVEL_SOURCE_DIR:?}
build=${KORVEL_BUILD_DIR:?}
version=${KORVEL_VERSION:?}
web_page=${KORVEL_WEB_PAGE:-}
dos_com=${KORVEL_DOS_COM:-}
builder_page=${KORVEL_BUILDER_PAGE:-}
callers=${KORVEL_CALLERS:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have() { command -v "$1" >/dev/null 2>&1; }

icon_sizes="16 32 48 64 128 256"
units="korvel-intro-serve.service korvel-intro-door.socket korvel-intro-door@.service"

# Everything an install holds, relative to its prefix, with each file's mode.
expected_files() {
  cat <<'FILES'
755 bin/korvel-intro
644 share/man/man1/korvel-intro.1.gz
644 share/applications/korvel-intro.desktop
644 share/lintian/overrides/korvel-intro
644 share/doc/korvel-intro/README.md
644 share/doc/korvel-intro/FIDELITY.md
644 share/doc/korvel-intro/copyright
644 share/doc/korvel-intro/changelog.gz
FILES
  for size in $icon_sizes; do echo "644 share/icons/hicolor/${size}x${size}/apps/korvel-intro.png"; done
  [ -n "$web_page" ] && echo "644 share/korvel-intro/korvel-intro.html"
  [ -n "$builder_page" ] && echo "644 share/korvel-intro/korvel-builder.html"
  [ -n "$dos_com" ] && echo "644 share/korvel-intro/KORVEL.COM"
  if [ -n "$callers" ]; then
    for unit in $units; do echo "644 share/doc/korvel-intro/examples/$unit"; done
  fi
}

# The .deb: CPack's own install of the build, packed, then read back with dpkg-deb.
if [ "$part" = deb ]; then
  for tool in dpkg-deb dpkg-shlibdeps; do
    have "$tool" || { echo "SKIP: no $tool (Debian's dpkg-dev)"; exit 77; }
  done
  "${KORVEL_CPACK:?}" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.txt" 2>&1 ||
    { cat "$work/cpack.txt"; fail "cpack failed"; exit 1; }
  debs=("$work/out"/korvel-intro_"$version"_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single korvel-intro_${version}_*.deb: $(ls "$work/out")"; exit 1; }
  deb=${debs[0]}

  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  while IFS='|' read -r field want; do
    got=$(dpkg-deb -f "$deb" "$field")
    [[ $got =~ $want ]] || fail "control field $field is '$got', not matching '$want'"
  done <<CASES
Package|^korvel-intro$
Architecture|^$(dpkg --print-architecture)$
Section|^misc$
Maintainer|^[^<>]+ <[^<>@]+@[^<>@]+>$
Depends|(^|, )libc6 \(
Depends|(^|, )libsdl2-2\.0-0 \(
Depends|(^|, )libpng16-16 \(
Description|^Korvel BBS
CASES
  dpkg-deb -f "$deb" Description | sed 1d | grep -q '^ [^ .]' || fail "the package has no long description"

  dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' | grep . && fail "the package has files not owned by root"
  dpkg-deb -x "$deb" "$work/unpacked"
  (cd "$work/unpacked" && find . ! -type d -printf '%m %P\n') | sort >"$work/packed.txt"
  expected_files | sed 's| | usr/|' | sort >"$work/expected.txt"
  diff "$work/expected.txt" "$work/packed.txt" >"$work/diff.txt" ||
    fail "the package's files differ from an install's (< expected, > packed):
$(cat "$work/diff.txt")"
  (cd "$work/unpacked" && find . -type d ! -perm 755) | grep . && fail "the package has directories that are not 755"

  if have lintian; then
    lintian "$deb" >"$work/lintian.txt" 2>/dev/null
    grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian finds errors or warnings"
  else
    echo "note: no lintian, the package is not checked by it"
  fi
  [ $failures -eq 0 ] || exit 1
  echo "packaging.deb: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  exit 0
fi

[ "$part" = install ] || { echo "unknown part '$part'"; exit 2; }

# The same install as the package's, but elsewhere, so that a path that ignores the prefix or
# DESTDIR shows up.
prefix=/opt/korvel-test
stage=$work/stage
root=$stage$prefix
DESTDIR=$stage "${KORVEL_CMAKE:-cmake}" --install "$build" --prefix "$prefix" --strip >"$work/install.txt" 2>&1 ||
  { cat "$work/install.txt"; fail "cmake --install failed"; exit 1; }

(cd "$stage" && find . ! -type d -printf '%m %P\n') | sort >"$work/installed.txt"
expected_files | sed "s| | ${prefix#/}/|" | sort >"$work/expected.txt"
diff "$work/expected.txt" "$work/installed.txt" >"$work/diff.txt" ||
  fail "installed files differ (< expected, > installed):
$(cat "$work/diff.txt")"

# The installed command is the built one: the same pictures, end text and exit code.
for where in built installed; do
  program=$intro
  [ $where = installed ] && program=$root/bin/korvel-intro
  "$program" --headless --frames 5 --dump "$work/$where-frames" >"$work/$where-out.txt" 2>"$work/$where-err.txt"
  echo $? >"$work/$where-code.txt"
done
cmp -s "$work/built-out.txt" "$work/installed-out.txt" || fail "the installed command prints something else"
cmp -s "$work/built-code.txt" "$work/installed-code.txt" || fail "the installed command exits otherwise"
[ -s "$work/installed-err.txt" ] && fail "the installed command complains: $(cat "$work/installed-err.txt")"
diff -r "$work/built-frames" "$work/installed-frames" >/dev/null || fail "the installed command's frames differ"
[ "$(ls "$work/installed-frames" | wc -l)" -eq 69 ] || fail "the installed command dumped no 69 frames"
if have readelf; then
  readelf -S -W "$root/bin/korvel-intro" | grep -E ' \.(symtab|comment|debug_info) ' &&
    fail "the stripped install keeps symbols, debug information or compiler notes"
fi
"$root/bin/korvel-intro" --version | grep -qx "korvel-intro $version" || fail "--version is not $version"

# The other hosts' files are the ones the build made.
for pair in "$web_page|korvel-intro.html" "$builder_page|korvel-builder.html" "$dos_com|KORVEL.COM"; do
  built=${pair%%|*}
  [ -z "$built" ] && continue
  cmp -s "$built" "$root/share/korvel-intro/${pair##*|}" || fail "installed ${pair##*|} is not the built one"
done

# Manual page: gzip -9n (no name or time stamp, so two builds make the same file), the paths of
# this install filled in, every section, every option of --help and every variable the program
# reads, and groff and man render it without a warning. The options are those of every --help,
# door's and serve's included.
page=$root/share/man/man1/korvel-intro.1.gz
gzip -t "$page" || fail "the manual page is not gzip"
[ "$(od -A n -t x1 -j 3 -N 5 "$page" | tr -d ' \n')" = 0000000000 ] ||
  fail "the manual page's gzip header keeps a name or time stamp"
zcat "$page" >"$work/page.1"
grep -n '@[A-Za-z_]*@' "$work/page.1" && fail "the manual page keeps placeholders"
grep -qF "$stage" "$work/page.1" && fail "the manual page names the staging directory"
[ -n "$dos_com" ] && ! grep -qF "$prefix/share/korvel-intro/KORVEL.COM" "$work/page.1" &&
  fail "the manual page does not say where KORVEL.COM is"
grep -q "^\.TH KORVEL-INTRO 1 .*\"korvel-intro $version\"" "$work/page.1" || fail "the manual page is not for version $version"
while read -r section; do
  grep -qx "\.SH \"*$section\"*" "$work/page.1" || fail "the manual page has no $section"
done <<'SECTIONS'
NAME
SYNOPSIS
DESCRIPTION
OPTIONS
KEYS
ENVIRONMENT
FILES
EXIT STATUS
EXAMPLES
COPYRIGHT
SEE ALSO
SECTIONS
MANWIDTH=80 man -l "$page" 2>/dev/null | col -b >"$work/page.txt"
all_help() {
  "$intro" --help
  if [ -n "$callers" ]; then "$intro" door --help; "$intro" serve --help; fi
}
for option in $(all_help | grep -oE '^ +--[a-z-]+' | sort -u); do
  grep -qE "^ {7}$option( |,|$)|, $option( |$)" "$work/page.txt" || fail "OPTIONS lacks $option"
done
for variable in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source_dir/app" "$source_dir/hosts" "$source_dir/support" |
                  grep -oE '[A-Z_]{2,}' | sort -u); do
  sed -n '/^ENVIRONMENT/,/^FILES/p' "$work/page.txt" | grep -qE "^ {7}(.*, )?$variable(,| {2,}|$)" ||
    fail "ENVIRONMENT lacks $variable"
done
groff -ww -man -z -Tutf8 "$work/page.1" 2>"$work/groff.txt" || fail "groff fails on the manual page"
[ -s "$work/groff.txt" ] && fail "groff warns: $(cat "$work/groff.txt")"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
  >/dev/null 2>"$work/man.txt" || fail "man fails on the manual page"
[ -s "$work/man.txt" ] && fail "man warns: $(cat "$work/man.txt")"

# door and serve's systemd units, installed as examples: each starts the installed command, and
# systemd-analyze (when installed) finds nothing to say of them, the command's path pointed into
# the staging directory where it is.
if [ -n "$callers" ]; then
  staged_units=()
  for unit in $units; do
    file=$root/share/doc/korvel-intro/examples/$unit
    [[ $unit == *.socket ]] || grep -q "^ExecStart=$prefix/bin/korvel-intro " "$file" ||
      fail "$unit does not start $prefix/bin/korvel-intro"
    sed "s|^ExecStart=$prefix/|ExecStart=$root/|" "$file" >"$work/$unit"
    staged_units+=("$work/$unit")
  done
  if have systemd-analyze; then
    systemd-analyze verify --man=no "${staged_units[@]}" >"$work/verify.txt" 2>&1 ||
      fail "systemd-analyze verify fails on the units: $(cat "$work/verify.txt")"
    [ -s "$work/verify.txt" ] && fail "systemd-analyze warns of the units: $(cat "$work/verify.txt")"
  else
    echo "note: no systemd-analyze, the systemd units are not verified"
  fi
fi

# Desktop entry: valid, starting the installed command, with the installed icon.
entry=$root/share/applications/korvel-intro.desktop
if have desktop-file-validate; then
  desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.txt")"
else
  echo "note: no desktop-file-validate (Debian's desktop-file-utils), the entry is not validated"
fi
exec_line=$(grep -m1 '^Exec=' "$entry")
command=${exec_line#Exec=}
command=${command%% *}
[ -x "$root/bin/$command" ] || fail "the desktop entry starts '$command', which is not installed"
grep -qx 'Icon=korvel-intro' "$entry" || fail "the desktop entry's icon is not korvel-intro"
grep -qx 'Terminal=false' "$entry" || fail "the desktop entry asks for a terminal"

# Icons: each a PNG of the size its directory says (signature, then IHDR's width and height).
for size in $icon_sizes; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/korvel-intro.png
  [ "$(od -A n -t x1 -N 16 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a0000000d49484452 ] ||
    { fail "${size}x$size icon is not a PNG"; continue; }
  dimensions=$(od -A n -t u1 -j 16 -N 8 "$icon" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$dimensions" = "${size}x$size" ] || fail "${size}x$size icon is $dimensions"
done

[ $failures -eq 0 ] || exit 1
echo "packaging.install: $(wc -l <"$work/installed.txt") files"
