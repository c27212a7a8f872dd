#!/usr/bin/env bash
# korvel-intro as a user runs it: exit codes, what goes to standard output and error, and what
# --dump leaves on disk.
set -u
intro=${KORVEL_INTRO:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Refused input: exit 2, one line on standard error with no control bytes in it, nothing on
# standard output, no files. Each case is shell words, quoted as on a command line.
while IFS='|' read -r args; do
  [ -z "$args" ] && continue
  eval "set -- $args"
  (cd "$work" && "$intro" "$@" >out.txt 2>err.txt)
  code=$?
  [ $code -eq 2 ] || fail "'$args' exited $code, not 2"
  [ -s "$work/out.txt" ] && fail "'$args' wrote to standard output"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "'$args' did not say one line: $(cat -v "$work/err.txt")"
  tr -d '\n' <"$work/err.txt" | LC_ALL=C grep -q '[[:cntrl:]]' &&
    fail "'$args' echoed control bytes: $(cat -v "$work/err.txt")"
  rm -f "$work/out.txt" "$work/err.txt"
done <<'CASES'
--nonsense
--headless
--headless --frames 0
--headless --frames 3 --keys 1:1
--headless --frames 3 --frames 4
--headless --frames=3 --frames=3
--dump d
--headless --keys 75:1e --frames 10
--record x.gif --term
$'\e]0;x\a'
--headless --frames $'1\n2'
--intro
--intro=
--headless --frames 3 --intro /nonexistent/intro.toml
--term --frames 3 --intro /nonexistent/intro.toml
--mute --sound
--term --mute
--headless --frames 3 --mute
--record x.wav --sound
--sound --scale 2
make
make a.toml b.toml
make --bogus
make --out
make --init
make --init=
make x.toml --init y
make --init y --init z
make /nonexistent/intro.toml
door --render x
door --render
door --frames 0
door --frames 2500001
door --frames 3 --frames 3
door --bogus
door --listen :2323
door --dropfile
door --dropfile=
door --dropfile /nonexistent/DOOR32.SYS
door --dropfile /dev/null
door --intro /nonexistent/intro.toml
serve --listen 2323x
serve --listen ::1:2323
serve --listen 127.0.0.1:65536
serve --callers 0
serve --callers 1001
serve --callers x
serve --dropfile d
serve --render sixels
serve $'--\e[31m'
CASES
[ -z "$(ls -A "$work")" ] || fail "refused runs left files: $(ls -A "$work")"

# A content file with a fault: its line and column named, nothing run, nothing made.
mkdir "$work/board"
printf 'name = "MYBOARD"\nscroll_text = "ok: \xc3\xbc"\n' >"$work/board/intro.toml"
for args in "--headless --frames 3 --intro" "make"; do
  (cd "$work/board" && "$intro" $args intro.toml >out.txt 2>err.txt)
  code=$?
  [ $code -eq 2 ] || fail "'$args' with a glyph missing exited $code, not 2"
  grep -qx "korvel-intro: intro.toml:2:15: scroll_text: 'ü' has no glyph; draw one under \[glyphs\]" \
    "$work/board/err.txt" || fail "'$args' with a glyph missing said: $(cat "$work/board/err.txt")"
  [ -s "$work/board/out.txt" ] && fail "'$args' with a glyph missing wrote standard output"
  rm -f "$work/board/out.txt" "$work/board/err.txt"
done
[ "$(ls -A "$work/board")" = intro.toml ] || fail "a refused content file left: $(ls -A "$work/board")"
rm -rf "$work/board"

# make --init writes the faithful content once, and never over a file already there.
"$intro" make --init "$work/start" >"$work/out.txt" || fail "make --init failed"
[ "$(cat "$work/out.txt")" = "$work/start/intro.toml
$work/start/end.txt" ] || fail "make --init said: $(cat "$work/out.txt")"
"$intro" --headless --frames 400 --intro "$work/start/intro.toml" >"$work/own.txt" &&
  "$intro" --headless --frames 400 >"$work/faithful.txt" && cmp -s "$work/own.txt" "$work/faithful.txt" ||
  fail "the faithful content from make --init does not end as the intro does"
# make of the faithful content writes the build's own program and page, byte for byte, and says
# what it wrote.
com=${KORVEL_BUILD_DIR:?}/hosts/dos/KORVEL.COM page=$KORVEL_BUILD_DIR/hosts/web/korvel-intro.html
if [ -f "$com" ] && [ -f "$page" ]; then
  "$intro" make "$work/start/intro.toml" --out "$work/made/here" >"$work/out.txt" ||
    fail "make of the faithful content failed"
  [ "$(cat "$work/out.txt")" = "$work/made/here/KORVEL.COM
$work/made/here/KORVEL.html
$work/made/here/FILE_ID.DIZ
$work/made/here/KORVEL.ZIP" ] || fail "make said: $(cat "$work/out.txt")"
  cmp -s "$work/made/here/KORVEL.COM" "$com" || fail "make's KORVEL.COM is not the build's"
  cmp -s "$work/made/here/KORVEL.html" "$page" || fail "make's KORVEL.html is not the build's page"
  [ "$(cat "$work/made/here/FILE_ID.DIZ")" = $'KORVEL\r\nVGA intro for DOS\r' ] ||
    fail "FILE_ID.DIZ: $(cat -A "$work/made/here/FILE_ID.DIZ")"
  ls -A "$work/made/here" | grep -q '^\.' && fail "make left a temporary: $(ls -A "$work/made/here")"
  rm -rf "$work/made"
  # The option before the content file, and a directory whose name holds a terminal's commands:
  # the list of files is shown as every message shows such a name.
  odd=$'made\e]0;owned\a'
  (cd "$work" && "$intro" make --out "$odd" start/intro.toml >out.txt 2>err.txt) ||
    fail "make --out DIR FILE failed: $(cat "$work/err.txt")"
  [ -f "$work/$odd/KORVEL.COM" ] || fail "make --out DIR FILE did not write into DIR"
  [ "$(head -1 "$work/out.txt")" = 'made\e]0;owned\x07/KORVEL.COM' ] ||
    fail "make listed a file unescaped: $(cat -v "$work/out.txt")"
  rm -rf "$work/$odd" "$work/out.txt" "$work/err.txt"
fi
# Each refusal names its own fault.
while IFS='|' read -r args says; do
  [ -z "$args" ] && continue
  eval "set -- $args"
  (cd "$work" && "$intro" "$@" >/dev/null 2>err.txt)
  [ "$(cat "$work/err.txt")" = "korvel-intro: $says" ] || fail "'$args' said: $(cat "$work/err.txt")"
done <<'CASES'
make --init x y|make --init takes only its directory, not 'y' too
make --init x --out y|make --init takes no --out: its directory is where it writes
make --out o --out p intro.toml|make --out is given more than once
make a.toml --out o b.toml|make takes one content file, not 2
CASES
rm -f "$work/err.txt"
echo mine >"$work/start/end.txt"
"$intro" make --init "$work/start" >/dev/null 2>&1
[ $? -eq 2 ] || fail "make --init over an existing end.txt was not refused"
[ "$(cat "$work/start/end.txt")" = mine ] || fail "make --init wrote over a user's end.txt"
rm -rf "$work/start" "$work/out.txt" "$work/own.txt" "$work/faithful.txt"

# ANSI art with a row of all 80 columns and CR LF after it keeps the blank row DOS leaves after it;
# make says so once on standard error, naming the row, and writes the files. --intro says nothing.
if [ -f "$com" ] && [ -f "$page" ]; then
  mkdir "$work/full"
  printf 'name = "FULL"\nend_screen = "end.ans"\n' >"$work/full/intro.toml"
  { printf 'top\r\n\033[1;37;44m'; printf '%.0s\333' $(seq 80); printf '\033[0m\r\nnext\r\n'; } \
    >"$work/full/end.ans"
  (cd "$work/full" && "$intro" make intro.toml --out made >out.txt 2>err.txt) ||
    fail "make of art with a full row and CR LF exited $?"
  [ "$(cat "$work/full/err.txt")" = "korvel-intro: warning: end.ans: row 2 fills all 80 columns \
and is followed by CR LF, which leaves a blank row as DOS does" ] ||
    fail "make of a full row and CR LF said: $(cat -v "$work/full/err.txt")"
  [ -f "$work/full/made/FULL.COM" ] && [ "$(wc -l <"$work/full/out.txt")" -eq 4 ] ||
    fail "make of a full row and CR LF wrote: $(cat "$work/full/out.txt")"
  (cd "$work/full" && "$intro" --headless --frames 2 --intro intro.toml >/dev/null 2>err.txt) &&
    [ ! -s "$work/full/err.txt" ] || fail "--intro with a full row said: $(cat -v "$work/full/err.txt")"
  rm -rf "$work/full"
fi

# A dump directory that cannot be made: refused before any frame.
touch "$work/file"
"$intro" --headless --frames 3 --dump "$work/file/sub" >"$work/out.txt" 2>/dev/null
[ $? -eq 2 ] || fail "an impossible --dump directory was not refused"
[ -s "$work/out.txt" ] && fail "an impossible --dump directory still ran the intro"
rm -f "$work/file" "$work/out.txt"

# A --dump directory that cannot be used, each refused before any frame with one line that says
# why: exit 2, nothing on standard output, the directory as it was.
mkdir "$work/used" && "$intro" --headless --frames 20 --dump "$work/used" >/dev/null ||
  fail "a first dump into a fresh directory failed"
echo mine >"$work/used/.korvel-write-test"
ln -s nowhere "$work/dangling"
unwritable=/sys/kernel  # no files can be made there, even by root; the reason follows
while IFS='|' read -r dir says; do
  [ -z "$dir" ] && continue
  [ "$dir" = "$unwritable" ] && { [ -d "$dir" ] || continue; }
  before=$(ls -A "$dir" 2>/dev/null | wc -l)
  "$intro" --headless --frames 5 --dump "$dir" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ $code -eq 2 ] || fail "--dump $dir exited $code, not 2"
  [ -s "$work/out.txt" ] && fail "--dump $dir still ran the intro"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "--dump $dir did not say one line: $(cat "$work/err.txt")"
  grep -qF -- "$says" "$work/err.txt" || fail "--dump $dir did not say '$says': $(cat "$work/err.txt")"
  [ "$(ls -A "$dir" 2>/dev/null | wc -l)" -eq "$before" ] || fail "--dump $dir changed what it holds"
done <<CASES
$work/used|'$work/used' already holds 84 frame files
$work/dangling|'$work/dangling' is a symbolic link to 'nowhere', which does not exist
$unwritable|cannot write into --dump directory '$unwritable': 
CASES
[ "$(cat "$work/used/.korvel-write-test")" = mine ] || fail "a dump run overwrote a file of its own name"
rm -rf "$work/used" "$work/dangling" "$work/out.txt" "$work/err.txt"

# Output that cannot be written is a failure: exit 1 and one line saying so.
while IFS='|' read -r args; do
  [ -z "$args" ] && continue
  eval "set -- $args"
  (cd "$work" && "$intro" "$@" >/dev/full 2>err.txt)
  code=$?
  [ $code -eq 1 ] || fail "'$args' into a full disk exited $code, not 1"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q 'standard output' "$work/err.txt" ||
    fail "'$args' into a full disk did not say so in one line: $(cat "$work/err.txt")"
  rm -rf "$work/err.txt" "$work/d"
done <<'CASES'
--help
--version
--headless --frames 5
--headless --frames 5 --dump d
CASES

# Started with standard input, output or error closed, a run is a plain run: nothing it opens
# takes their place, so the end text and the frames stay where they belong.
for closed in '<&-' '>&-' '2>&-'; do
  rm -rf "$work/closed"
  eval "(cd '$work' && '$intro' --headless --frames 5 --dump closed >end.txt 2>err.txt $closed)"
  code=$?
  [ $code -eq 0 ] || fail "a run with $closed exited $code"
  [ "$(ls "$work/closed" | wc -l)" -eq 69 ] || fail "a run with $closed did not write 69 frames"
  [ "$closed" = '>&-' ] || [ "$(wc -c <"$work/end.txt")" -eq 1284 ] ||
    fail "a run with $closed did not print the end text"
  [ "$closed" = '2>&-' ] || [ ! -s "$work/err.txt" ] || fail "a run with $closed said: $(cat "$work/err.txt")"
  for png in "$work/closed"/*.png; do
    [ "$(head -c 4 "$png" | od -A n -t x1 | tr -d ' ')" = 89504e47 ] || fail "$png is no PNG with $closed"
  done
done
rm -rf "$work/closed" "$work/end.txt" "$work/err.txt"
# The window's X connection is what took a closed standard output: the end screen went into the
# X stream and the window hung, past SIGTERM. The KILL only stops a hung run from hanging the test.
# Not under the sanitizers: SDL's own libraries leak.
if command -v xvfb-run >/dev/null && ! "$intro" --help | grep -q 'This build has no window' &&
  [ "${KORVEL_SANITIZED:-0}" != 1 ]; then
  for closed in '>&-' '2>&-'; do
    eval "(cd '$work' && xvfb-run -a timeout -s KILL 120 '$intro' --frames 5 >/dev/null $closed)"
    code=$?
    [ $code -eq 0 ] || fail "the window with $closed exited $code"
  done
fi

# A plain run: the end text and nothing else on standard output, exit 0.
"$intro" --headless --frames 5 >"$work/end.txt" 2>"$work/err.txt" || fail "plain run exited $?"
[ "$(wc -c <"$work/end.txt")" -eq 1284 ] || fail "standard output is not the 1,284 bytes of end text"
grep -q 'Call Korvel BBS Now!!!' "$work/end.txt" || fail "the end text lacks the credits line"
[ -s "$work/err.txt" ] && fail "a plain run wrote to standard error"

# --dump: one indexed PNG per intro frame and per fade pass, no temporaries left.
"$intro" --headless --frames 7 --dump "$work/frames/deeper" >/dev/null || fail "dump run exited $?"
count=$(ls "$work/frames/deeper" | wc -l)
[ "$count" -eq 71 ] || fail "dump wrote $count files, not 7 + 64"
[ -f "$work/frames/deeper/00071.png" ] || fail "the last fade frame is not 00071.png"
ls -A "$work/frames/deeper" | grep -qv '^[0-9]\{5\}\.png$' && fail "dump left other files behind"
# IHDR: 320 x 200, bit depth 8, colour type 3 (indexed); then a PLTE of 256 entries.
header=$(od -A n -t x1 -j 16 -N 10 "$work/frames/deeper/00001.png" | tr -d ' \n')
[ "$header" = "00000140000000c80803" ] || fail "frame PNG header is $header"
plte=$(od -A n -t x1 -j 33 -N 8 "$work/frames/deeper/00001.png" | tr -d ' \n')
[ "$plte" = "00000300504c5445" ] || fail "frame PNG has no 256-entry PLTE first: $plte"

# A board's ANSI end screen is dumped beside the frames as end.png: the 640 x 400 text screen,
# indexed with the 256-entry palette, its frames as many as the faithful intro's. A directory
# holding only an end.png is refused like one holding frames; without a console font to draw it
# the run is refused before its first frame.
board=$(dirname "$0")/../fixtures/board/intro.toml
"$intro" --headless --frames 7 --intro "$board" --dump "$work/board" >/dev/null || fail "board dump exited $?"
[ "$(ls "$work/board" | wc -l)" -eq 72 ] && [ -f "$work/board/00071.png" ] && [ -f "$work/board/end.png" ] ||
  fail "the board's dump is not 71 frames and end.png: $(ls "$work/board" | tail -3)"
header=$(od -A n -t x1 -j 16 -N 10 "$work/board/end.png" | tr -d ' \n')
[ "$header" = "00000280000001900803" ] || fail "end.png header is $header, not 640 x 400 indexed"
plte=$(od -A n -t x1 -j 33 -N 8 "$work/board/end.png" | tr -d ' \n')
[ "$plte" = "00000300504c5445" ] || fail "end.png has no 256-entry PLTE first: $plte"
rm "$work/board"/0*.png
"$intro" --headless --frames 7 --dump "$work/board" >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 2 ] && grep -q "already holds 1 frame file;" "$work/err.txt" ||
  fail "a directory holding an end.png was not refused: $(cat "$work/err.txt")"
KORVEL_TEXT_FONT=/nonexistent.psf "$intro" --headless --frames 7 --intro "$board" --dump "$work/nofont" \
  >"$work/out.txt" 2>"$work/err.txt"
[ $? -eq 2 ] && [ ! -s "$work/out.txt" ] && [ -z "$(ls -A "$work/nofont" 2>/dev/null)" ] &&
  grep -q console-setup-linux "$work/err.txt" ||
  fail "a board's dump without a font was not refused at once: $(cat "$work/err.txt")"
rm -rf "$work/board" "$work/nofont" "$work/out.txt" "$work/err.txt"

# On a terminal a dump shows its progress on standard error, ending on the full count; the end
# text still reaches standard output whole. Off a terminal (above) nothing goes to standard error.
script -qec "'$intro' --headless --frames 40 --dump '$work/progress' >'$work/end2.txt'" "$work/bar.txt" >/dev/null 2>&1 ||
  fail "dump run on a terminal exited $?"
tr '\r' '\n' <"$work/bar.txt" | grep -q '104/104 frames' || fail "no progress bar on a terminal: $(cat "$work/bar.txt")"
cmp -s "$work/end.txt" "$work/end2.txt" || fail "the end text differs when a progress bar is shown"

"$intro" --help | grep -q -- '--dump DIR' || fail "--help does not describe --dump"
for form in door serve; do
  "$intro" --help | grep -qE "^ +korvel-intro $form \[" || fail "--help does not give the $form form"
done
"$intro" --version | grep -qx "korvel-intro ${KORVEL_VERSION:?}" || fail "--version is not ${KORVEL_VERSION}"

if [ $failures -eq 0 ]; then echo "command line: all checks passed"; fi
exit $((failures > 0))
