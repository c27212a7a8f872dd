#!/usr/bin/env bash
# korvel-intro make as a sysop meets it: NAME.ZIP as unzip, zipinfo and Python's zipfile read it.
set -u
intro=${KORVEL_INTRO:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset SOURCE_DATE_EPOCH

"$intro" make --init "$work/start" >/dev/null || fail "make --init failed"
content=$work/start/intro.toml

# Stamped from SOURCE_DATE_EPOCH, in UTC: 1700000000 is 2023-11-14 22:13:20.
SOURCE_DATE_EPOCH=1700000000 "$intro" make "$content" --out "$work/zip" >/dev/null || fail "make failed"
SOURCE_DATE_EPOCH=1700000000 "$intro" make "$content" --out "$work/again" >/dev/null
cmp -s "$work/zip/KORVEL.ZIP" "$work/again/KORVEL.ZIP" ||
  fail "two makes with one SOURCE_DATE_EPOCH wrote different ZIPs"
unzip -t "$work/zip/KORVEL.ZIP" >"$work/said.txt" 2>&1 && grep -q '^No errors detected' "$work/said.txt" ||
  fail "unzip -t: $(cat "$work/said.txt")"
zipinfo "$work/zip/KORVEL.ZIP" >"$work/said.txt" 2>&1 || fail "zipinfo: $(cat "$work/said.txt")"
for name in KORVEL.COM FILE_ID.DIZ; do
  size=$(wc -c <"$work/zip/$name")
  grep -Eq "^-.* fat +$size b- stor 23-Nov-14 22:13 $name\$" "$work/said.txt" ||
    fail "zipinfo does not list $name stored, of $size bytes, at 2023-11-14 22:13: $(cat "$work/said.txt")"
done
[ "$(grep -c '^-' "$work/said.txt")" -eq 2 ] || fail "the ZIP holds more than two files: $(cat "$work/said.txt")"
python3 - "$work/zip" <<'PY' || fail "Python's zipfile does not read the ZIP as make's files"
import pathlib, sys, zipfile
made = pathlib.Path(sys.argv[1])
with zipfile.ZipFile(made / "KORVEL.ZIP") as archive:
    assert archive.testzip() is None
    entries = archive.infolist()
    assert [e.filename for e in entries] == ["KORVEL.COM", "FILE_ID.DIZ"], entries
    for e in entries:
        assert e.compress_type == zipfile.ZIP_STORED, e
        assert e.date_time == (2023, 11, 14, 22, 13, 20), e.date_time
        assert archive.read(e) == (made / e.filename).read_bytes(), e.filename
PY
# Without SOURCE_DATE_EPOCH, the local clock now, as DOS has it: here five and a half hours east
# of UTC, so that a stamp in UTC is found out.
TZ=XST-5:30 "$intro" make "$content" --out "$work/now" >/dev/null || fail "make without SOURCE_DATE_EPOCH failed"
TZ=XST-5:30 python3 - "$work/now/KORVEL.ZIP" <<'PY' || fail "the ZIP is not stamped with the local time now"
import datetime, sys, zipfile
stamp = datetime.datetime(*zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time)
off = abs((datetime.datetime.now() - stamp).total_seconds())
assert off < 120, f"{stamp} is {off} s from now"
PY
for epoch in '' 'x' '-5' '17e8' '1700000000 '; do
  SOURCE_DATE_EPOCH=$epoch "$intro" make "$content" --out "$work/bad" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ $code -eq 2 ] && [ ! -s "$work/out.txt" ] && [ ! -e "$work/bad" ] &&
    grep -q "^korvel-intro: SOURCE_DATE_EPOCH is '.*', not a whole number of seconds since 1970\$" "$work/err.txt" ||
    fail "SOURCE_DATE_EPOCH='$epoch' was not refused ($code): $(cat "$work/err.txt")"
done
rm -rf "$work/again" "$work/now"

if [ $failures -eq 0 ]; then echo "make: all checks passed"; fi
exit $((failures > 0))
