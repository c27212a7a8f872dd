#!/usr/bin/env bash
# korvel-intro make as a sysop meets it: NAME.ZIP as unzip, zipinfo and Python's zipfile read it,
# and a set of files that is always one run's whole set, or what was there before: a rename that
# fails midway, a write that fails in directories make created, a stop signal, two runs at once.
set -u
intro=${KORVEL_INTRO:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset SOURCE_DATE_EPOCH

"$intro" make --init "$work/start" >/dev/null || fail "make --init failed"
content=$work/start/intro.toml
# A second board of the same name, whose every file differs from the first's.
mkdir "$work/other"
printf 'name = "KORVEL"\nscroll_text = "ANOTHER BOARD "\n' >"$work/other/intro.toml"
files="KORVEL.COM KORVEL.html FILE_ID.DIZ KORVEL.ZIP"

# What a directory holds, names and bytes, hidden files too.
holding() { (cd "$1" && for f in $(ls -A | sort); do [ -d "$f" ] && echo "$f/" || echo "$f $(md5sum <"$f")"; done); }

# ---- NAME.ZIP ----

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

# ---- A rename that fails midway ----

# A directory where one of the files should go, after others took their names: every target is put
# back as it was, old files and missing ones alike, exit 1 with one line naming that file.
for blocked in KORVEL.html FILE_ID.DIZ KORVEL.ZIP; do
  rm -rf "$work/set" && mkdir "$work/set"
  echo "the old program" >"$work/set/KORVEL.COM"
  echo "the old description" >"$work/set/FILE_ID.DIZ"
  [ "$blocked" = FILE_ID.DIZ ] && rm "$work/set/FILE_ID.DIZ"
  mkdir "$work/set/$blocked"
  before=$(holding "$work/set")
  SOURCE_DATE_EPOCH=1700000000 "$intro" make "$content" --out "$work/set" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ $code -eq 1 ] || fail "make with $blocked a directory exited $code, not 1"
  [ -s "$work/out.txt" ] && fail "make with $blocked a directory listed files: $(cat "$work/out.txt")"
  [ "$(cat "$work/err.txt")" = "korvel-intro: cannot write '$work/set/$blocked': Is a directory" ] ||
    fail "make with $blocked a directory said: $(cat "$work/err.txt")"
  [ "$(holding "$work/set")" = "$before" ] ||
    fail "make with $blocked a directory left a mixed set: $(holding "$work/set")"
done
# With the directory gone, the same run replaces the old files whole and keeps none of them.
rmdir "$work/set/KORVEL.ZIP"
SOURCE_DATE_EPOCH=1700000000 "$intro" make "$content" --out "$work/set" >/dev/null || fail "make over old files failed"
[ "$(holding "$work/set")" = "$(holding "$work/zip")" ] || fail "make over old files left: $(holding "$work/set")"
rm -rf "$work/set"

# ---- A failing run takes away the directories it created ----

# A file size limit below NAME.COM's size fails the write, as a full disk does, in two levels of
# directories made for it; the directory that was there stays. SIGXFSZ ignored, so that the write
# fails instead of the process being killed.
mkdir "$work/there"
(trap '' XFSZ && ulimit -f 4 && "$intro" make "$content" --out "$work/there/made/deeper" >"$work/out.txt" 2>"$work/err.txt")
code=$?
[ $code -eq 1 ] || fail "make past the file size limit exited $code, not 1"
grep -q "^korvel-intro: cannot write '$work/there/made/deeper/KORVEL.COM': File too large\$" "$work/err.txt" ||
  fail "make past the file size limit said: $(cat "$work/err.txt")"
[ -z "$(ls -A "$work/there")" ] || fail "a failing make left what it created: $(ls -AR "$work/there")"
rm -rf "$work/there"

# ---- Stop signals and two runs at once ----

# The folder locked as make locks it, by this shell, with flock(1) on a descriptor the makes do not
# inherit; each make then writes its temporaries and waits, saying so once.
lock_folder() { exec {held}<"$1" && flock -x "$held"; }
unlock_folder() { exec {held}<&-; }
# Starts a make in the background, standard error to $2, without the lock's descriptor. The files
# of an earlier run go first: their "waiting" line must not be taken for this make's, which may not
# have opened them yet.
start_make() {
  rm -f "$2" "$2.out"
  SOURCE_DATE_EPOCH=1700000000 "$intro" make "$1" --out "$work/set" >"$2.out" 2>"$2" {held}<&- &
}
waiting() {
  for _ in $(seq 200); do grep -q "waiting for another make into '$work/set' to finish" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

# A stop signal while it waits: its temporaries removed, the set as it was, exit 128 + the signal.
mkdir "$work/set"
echo "the old program" >"$work/set/KORVEL.COM"
before=$(holding "$work/set")
for signal in INT TERM HUP; do
  lock_folder "$work/set"
  start_make "$content" "$work/err.txt"
  pid=$!
  waiting "$work/err.txt" || fail "make into a locked folder did not wait: $(cat "$work/err.txt")"
  ls -A "$work/set" | grep -q '^\.korvel-.*\.tmp$' || fail "make waited before writing its temporaries"
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  unlock_folder
  [ $code -eq $((128 + $(kill -l "$signal"))) ] || fail "make stopped by SIG$signal exited $code"
  [ "$(holding "$work/set")" = "$before" ] || fail "make stopped by SIG$signal left: $(holding "$work/set")"
  [ -s "$work/err.txt.out" ] && fail "make stopped by SIG$signal listed files: $(cat "$work/err.txt.out")"
  grep -q '^korvel-intro: interrupted; nothing written$' "$work/err.txt" ||
    fail "make stopped by SIG$signal said: $(cat "$work/err.txt")"
done

# Two makes of different boards into one folder: while the folder is held neither takes a name;
# let go, each writes its whole set in turn, and the folder holds one of them whole.
SOURCE_DATE_EPOCH=1700000000 "$intro" make "$work/other/intro.toml" --out "$work/other/made" >/dev/null
lock_folder "$work/set"
start_make "$content" "$work/first.txt"
first=$!
start_make "$work/other/intro.toml" "$work/second.txt"
second=$!
waiting "$work/first.txt" && waiting "$work/second.txt" || fail "two makes into a locked folder did not wait"
[ "$(holding "$work/set" | grep -v '^\.korvel-')" = "$before" ] || fail "a make took a name while the folder was held"
unlock_folder
wait "$first" || fail "the first of two makes exited $?"
wait "$second" || fail "the second of two makes exited $?"
now=$(holding "$work/set")
[ "$now" = "$(holding "$work/zip")" ] || [ "$now" = "$(holding "$work/other/made")" ] ||
  fail "two makes at once left a set of neither: $now"
for f in $files; do grep -qx "$work/set/$f" "$work/first.txt.out" || fail "the first make did not list $f"; done

# ---- A board's tune ----

# The program and the page carry the tune's bytes as its file has them (the DOS program's player
# and the page's are tested where they play it).
mkdir "$work/tuned"
cp "${KORVEL_SOURCE_DIR:?}/tests/fixtures/music/tune.rad" "$work/tuned/"
printf 'name = "TUNED"\nmusic = "tune.rad"\n' >"$work/tuned/intro.toml"
"$intro" make "$work/tuned/intro.toml" --out "$work/tuned/out" >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ $code -eq 0 ] || fail "make of a board with a tune exited $code: $(cat "$work/err.txt")"
tune_hex=$(od -An -tx1 -v "$work/tuned/tune.rad" | tr -d ' \n')
od -An -tx1 -v "$work/tuned/out/TUNED.COM" | tr -d ' \n' | grep -q "$tune_hex" ||
  fail "TUNED.COM does not carry the tune's bytes"
[ "$(stat -c %s "$work/tuned/out/TUNED.COM")" -gt 8192 ] ||
  fail "TUNED.COM is not the program with the player"

if [ $failures -eq 0 ]; then echo "make: all checks passed"; fi
exit $((failures > 0))
