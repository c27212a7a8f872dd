#!/usr/bin/env bash
# korvel-intro --record as a user meets it, each file read back with Debian's ffmpeg and ffprobe.
# One part per run, named by the first argument, so that CTest runs them side by side.
set -u
intro=${KORVEL_INTRO:?}
check=${KORVEL_FRAMES_CHECK:?}
part=${1:?which part}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
title_tag() { ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$1"; }
stream() { ffprobe -v error -select_streams v:0 -show_entries "stream=$1" -of default=nw=1:nk=1 "$2"; }
counted() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$1"
}
decoded() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -; }
# Whether seconds $1 and $2 differ by less than one retrace, 359200 / 25175000 s.
within_a_frame() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.014268 && -d < 0.014268) }'; }

# 30 intro frames, the 64 of the fade, then 210 of end screen: 304 pictures.
frames=30
total=304
record() { "$intro" --record "$@" >"$work/out.txt" 2>"$work/err.txt"; }
# A board's tune: the recordings' sound against the chip's own samples in a .wav.
audio() { ffprobe -v error -select_streams a -show_entries "stream=$1" -of default=nw=1:nk=1 "$2"; }
# Where the last packet of stream $1 ends, in seconds: the stream's length, since the pictures
# start at 0 and what an encoder primes its sound with is stamped before it.
ends() {
  ffprobe -v error -select_streams "$1" -show_entries packet=pts_time,duration_time -of csv=p=0 "$2" |
    awk -F, '$1 ~ /^-?[0-9]/ { end = $1 + $2; if (end > last) last = end } END { print last }'
}
picture_times() { ffprobe -v error -select_streams v:0 -show_entries packet=pts,dts,duration -of csv "$1"; }
within_a_tick() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 0.02 && -d <= 0.02) }'; }
# The chip's sample at the start of retrace $1 (its 49,716 Hz on the machine's clock).
sample_of_retrace() { echo $(($1 * 1285772564 * 49716 / 90115045375)); }
# The samples of a .wav, and of a recording's audio as a player times it, as 16-bit mono.
wav_samples() { tail -c +45 "$1"; }
decoded_sound() {
  ffmpeg -v error -copyts -i "$1" -map 0:a -af aresample=async=1:first_pts=0 -ac 1 -f s16le -
}
# When the first note sounds, in milliseconds from the first picture, in 16-bit samples at $1 Hz.
onset_ms() {
  od -An -v -td2 -w2 | awk -v rate="$1" '{ v = $1 < 0 ? -$1 : $1 }
    v > 200 && !found { printf "%.3f\n", (NR - 1) * 1000 / rate; found = 1 }
    END { if (!found) print "never" }'
}
within_ms() { awk -v a="$1" -v b="$2" -v most="$3" 'BEGIN { d = a - b; exit !(d <= most && -d <= most) }'; }

# A capture of a board with a tune ($1, its content file) whose first note sounds at its first
# tick, $2 ms after the first picture: the sound in each container, and in a .wav alone.
sound_checks() {
  local tune=$1 onset=$2 format codec rate wanted heard
  for format in mkv mp4 webm; do
    record "$work/faithful.$format" --frames $frames || fail "the faithful .$format exited $?"
  done
  record "$work/tune.wav" --frames $frames --intro "$tune" || fail ".wav exited $?: $(cat "$work/err.txt")"
  [ "$(audio codec_name,sample_rate,channels "$work/tune.wav" | tr '\n' ' ')" = "pcm_s16le 49716 1 " ] ||
    fail "the .wav is not 16-bit mono at 49716 Hz: $(audio codec_name,sample_rate,channels "$work/tune.wav")"
  # From the first picture's retrace to the end of the last's, to the sample.
  wanted=$(($(sample_of_retrace $((total + 1))) - $(sample_of_retrace 1)))
  [ $(($(wav_samples "$work/tune.wav" | wc -c) / 2)) -eq "$wanted" ] ||
    fail "the .wav holds $(($(wav_samples "$work/tune.wav" | wc -c) / 2)) samples, not $wanted"
  heard=$(wav_samples "$work/tune.wav" | onset_ms 49716)
  within_ms "$heard" "$onset" 0.1 || fail "the .wav's first note at $heard ms, not $onset"
  for format in mkv mp4 webm; do
    case $format in
    mkv) codec=flac rate=49716 ;;
    mp4) codec=aac rate=48000 ;;
    webm) codec=opus rate=48000 ;;
    esac
    record "$work/tune.$format" --frames $frames --intro "$tune" ||
      fail "the tune's .$format exited $?: $(cat "$work/err.txt")"
    [ "$(audio codec_name,sample_rate,channels "$work/tune.$format" | tr '\n' ' ')" = "$codec $rate 1 " ] ||
      fail "the .$format's sound is $(audio codec_name,sample_rate,channels "$work/tune.$format" | tr '\n' ' ')"
    [ "$(counted "$work/tune.$format")" = $total ] || fail "the tune's .$format holds $(counted "$work/tune.$format") frames"
    cmp -s <(picture_times "$work/tune.$format") <(picture_times "$work/faithful.$format") ||
      fail "the tune's .$format has its pictures at other times than without it"
    within_a_tick "$(ends a:0 "$work/tune.$format")" "$(ends v:0 "$work/tune.$format")" ||
      fail "the .$format's sound lasts $(ends a:0 "$work/tune.$format") s, its pictures $(ends v:0 "$work/tune.$format") s"
    heard=$(decoded_sound "$work/tune.$format" | onset_ms $rate)
    within_ms "$heard" "$onset" 0.5 || fail "the .$format's first note at $heard ms, not $onset"
  done
  # Lossless: the very samples of the .wav.
  cmp -s <(ffmpeg -v error -i "$work/tune.mkv" -map 0:a -f s16le -) <(wav_samples "$work/tune.wav") ||
    fail "the .mkv's FLAC is not the .wav's samples"
}

# The end screen's sixteen rows as lines, as a person's terminal or a file should get them: the
# bytes DOS printed (a line break, then the 80-column rows run together) cut into rows.
end_text() {
  "$intro" --headless --frames 5 |
    awk '{ gsub(/\r/, ""); all = all $0 }
      END { for (i = 1; i <= length(all); i += 80) { row = substr(all, i, 80); sub(/ +$/, "", row); print row } }' \
      >"$work/end-text.txt"
  [ "$(wc -l <"$work/end-text.txt")" -eq 16 ] || fail "the headless end text is not 16 rows"
}

case "$part" in
mkv)
  end_text
  # Lossless. Matroska keeps a frame's length in whole nanoseconds, so 25175000/359200 comes
  # back as the nearest rate it can hold.
  record "$work/intro.mkv" --frames $frames || fail ".mkv capture exited $?: $(cat "$work/err.txt")"
  [ "$(stream r_frame_rate "$work/intro.mkv")" = "23549/336" ] ||
    fail ".mkv frame rate is $(stream r_frame_rate "$work/intro.mkv")"
  [ "$(stream display_aspect_ratio "$work/intro.mkv")" = "4:3" ] || fail ".mkv is not shown at 4:3"
  [ "$(counted "$work/intro.mkv")" = $total ] || fail ".mkv holds $(counted "$work/intro.mkv") frames"
  [ "$(title_tag "$work/intro.mkv")" = "Korvel BBS" ] || fail ".mkv is titled '$(title_tag "$work/intro.mkv")'"
  result=$(decoded "$work/intro.mkv" | "$check" $frames 2 2>&1) || fail ".mkv at scale 2: $result"
  cmp -s "$work/out.txt" "$work/end-text.txt" || fail "a capture does not print the end screen's rows"
  [ -s "$work/err.txt" ] && fail "a capture off a terminal wrote to standard error: $(cat "$work/err.txt")"
  # An odd scale, where the end screen's 640 x 400 no longer divides evenly.
  record "$work/scale3.mkv" --frames 5 --scale 3 || fail "--scale 3 exited $?"
  result=$(decoded "$work/scale3.mkv" | "$check" 5 3 2>&1) || fail ".mkv at scale 3: $result"
  # At scale 1 the end screen is half its own size, averaged down rather than missing every
  # second row and column of its letters.
  record "$work/scale1.mkv" --frames 5 --scale 1 || fail "--scale 1 exited $?"
  result=$(decoded "$work/scale1.mkv" | "$check" 5 1 2>&1) || fail ".mkv at scale 1: $result"
  ;;
mp4)
  # MP4 holds the rate exactly; ffprobe gives it in lowest terms.
  record "$work/intro.mp4" --frames $frames || fail ".mp4 capture exited $?: $(cat "$work/err.txt")"
  [ "$(stream r_frame_rate "$work/intro.mp4")" = "125875/1796" ] ||
    fail ".mp4 frame rate is $(stream r_frame_rate "$work/intro.mp4"), not 25175000/359200"
  [ "$(stream codec_name,pix_fmt "$work/intro.mp4" | tr '\n' ' ')" = "h264 yuv420p " ] ||
    fail ".mp4 is not H.264 in yuv420p"
  [ "$(stream display_aspect_ratio "$work/intro.mp4")" = "4:3" ] || fail ".mp4 is not shown at 4:3"
  [ "$(counted "$work/intro.mp4")" = $total ] || fail ".mp4 holds $(counted "$work/intro.mp4") frames"
  duration=$(stream duration "$work/intro.mp4")
  within_a_frame "$duration" "$(awk "BEGIN { print $total * 359200 / 25175000 }")" ||
    fail ".mp4 lasts $duration s"
  ;;
webm)
  record "$work/intro.webm" --frames $frames || fail ".webm capture exited $?: $(cat "$work/err.txt")"
  [ "$(stream codec_name "$work/intro.webm")" = "vp9" ] || fail ".webm is not VP9"
  [ "$(counted "$work/intro.webm")" = $total ] || fail ".webm holds $(counted "$work/intro.webm") frames"
  # WebM gives a display size in whole pixels at the coded height: 640 x 400 shows as 533 x 400
  # (see the README for why no exact one is possible without uneven rows).
  [ "$(stream display_aspect_ratio "$work/intro.webm")" = "533:400" ] || fail ".webm is not shown at 4:3"
  ;;
gif)
  record "$work/intro.gif" --frames $frames || fail ".gif capture exited $?: $(cat "$work/err.txt")"
  [ "$(stream width,height "$work/intro.gif" | tr '\n' ' ')" = "640 480 " ] || fail ".gif is not 640 x 480"
  result=$(decoded "$work/intro.gif" | "$check" $frames 2 gif 2>&1) || fail ".gif: $result"
  # At scale 1, 320 x 240: the end screen averaged down, in exactly the colours that gives.
  record "$work/scale1.gif" --frames 5 --scale 1 || fail ".gif at scale 1 exited $?"
  result=$(decoded "$work/scale1.gif" | "$check" 5 1 gif 2>&1) || fail ".gif at scale 1: $result"
  duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/intro.gif")
  within_a_frame "$duration" "$(awk "BEGIN { print $total * 359200 / 25175000 }")" ||
    fail ".gif lasts $duration s"
  # A full pass of the text and its fade: still within a frame of the intro.
  record "$work/pass.gif" --scale 1 || fail "a full .gif exited $?"
  duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/pass.gif")
  within_a_frame "$duration" "$(awk "BEGIN { print (936 + 64 + 210) * 359200 / 25175000 }")" ||
    fail "a full .gif lasts $duration s"
  ;;
png)
  record "$work/shot.png" --frames $frames || fail ".png capture exited $?: $(cat "$work/err.txt")"
  [ "$(stream width,height,pix_fmt "$work/shot.png" | tr '\n' ' ')" = "640 480 pal8 " ] ||
    fail "the screenshot is not a 640 x 480 indexed PNG"
  result=$(decoded "$work/shot.png" | "$check" $frames 2 png 2>&1) || fail ".png: $result"
  ;;
board)
  # A board's own intro from its content file, its ANSI end screen in colour: every intro and fade
  # frame, and every end screen frame as the text screen drawn, in a lossless video and a GIF,
  # the screenshot the last intro frame; standard output what the headless run prints.
  board=${KORVEL_BOARD:?}
  "$intro" --headless --frames 2 --intro "$board" >"$work/board-text.txt" || fail "the board's headless run failed"
  record "$work/board.mkv" --frames 400 --intro "$board" || fail "the board's .mkv exited $?: $(cat "$work/err.txt")"
  result=$(decoded "$work/board.mkv" | "$check" 400 2 --intro "$board" 2>&1) || fail "the board's .mkv: $result"
  cmp -s "$work/out.txt" "$work/board-text.txt" || fail "the board's capture does not print its end screen's rows"
  # Titled by the board: its art's SAUCE title, as the file has none of its own; else its key.
  [ "$(title_tag "$work/board.mkv")" = "Nova BBS end screen" ] ||
    fail "the board's .mkv is titled '$(title_tag "$work/board.mkv")'"
  printf 'name = "NEON"\ntitle = "Neon \\u2591 caf\\u00e9 \\"BBS\\""\n' >"$work/titled.toml"
  for format in mkv mp4 webm; do
    record "$work/titled.$format" --frames 2 --intro "$work/titled.toml" ||
      fail "the titled .$format exited $?: $(cat "$work/err.txt")"
    [ "$(title_tag "$work/titled.$format")" = 'Neon ░ café "BBS"' ] ||
      fail "the titled .$format is titled '$(title_tag "$work/titled.$format")'"
  done
  record "$work/board.gif" --frames 31 --intro "$board" || fail "the board's .gif exited $?"
  comment=$(ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$work/board.gif")
  [ "$comment" = "Nova BBS end screen" ] || fail "the board's .gif has the comment '$comment'"
  result=$(decoded "$work/board.gif" | "$check" 31 2 gif --intro "$board" 2>&1) || fail "the board's .gif: $result"
  record "$work/board.png" --frames 400 --intro "$board" || fail "the board's .png exited $?"
  result=$(decoded "$work/board.png" | "$check" 400 2 png --intro "$board" 2>&1) || fail "the board's .png: $result"
  # Without --frames, one pass of the board's own text, 93 characters of 4 frames, not the
  # faithful 936; a key for after that pass's fade, which 936 would have taken, is refused
  # before anything is written.
  record "$work/pass.png" --intro "$board" || fail "the board's default .png exited $?"
  result=$(decoded "$work/pass.png" | "$check" 372 2 png --intro "$board" 2>&1) || fail "the board's default .png: $result"
  record "$work/late.gif" --intro "$board" --keys 437:1e
  status=$?
  [ $status -eq 2 ] || fail "a key after the board's pass exited $status, not 2"
  grep -q "Esc in frame 372 (the default --frames" "$work/err.txt" || fail "a key after the board's pass: $(cat "$work/err.txt")"
  [ -e "$work/late.gif" ] && fail "a refused recording wrote its file"
  # Without iCE colours attribute bit 7 blinks: three seconds of end screen see it on and off.
  cp "$(dirname "$board")/../../content/ansi/blink.ans" "$work/blink.ans"
  echo 'end_screen = "blink.ans"' >"$work/blink.toml"
  record "$work/blink.mkv" --frames 5 --intro "$work/blink.toml" || fail "the blinking .mkv exited $?"
  result=$(decoded "$work/blink.mkv" | "$check" 5 2 --intro "$work/blink.toml" 2>&1) ||
    fail "the blinking .mkv: $result"
  ;;
slow)
  # The slow timer, 18.2 Hz: its first tick 54.9 ms after start-up, 40.65 ms into the first
  # picture (which is shown from the first retrace, 14.27 ms).
  sound_checks "${KORVEL_MUSIC:?}/slow.toml" 40.651
  ;;
sound)
  # The tune's timer at 50 Hz: its first tick 20 ms after start-up, 5.73 ms into the first
  # picture.
  music=${KORVEL_MUSIC:?}
  sound_checks "$music/intro.toml" 5.733
  # Esc typed as a key ends the tune as --frames does: the same sound up to there, and the
  # hold's one frame more (an odd count before it) still as long as the pictures.
  record "$work/keyed.mkv" --frames 101 --keys 30:01 --intro "$music/intro.toml" || fail "the keyed .mkv exited $?"
  [ "$(counted "$work/keyed.mkv")" = $((total + 1)) ] || fail "the keyed .mkv holds $(counted "$work/keyed.mkv") frames"
  within_a_tick "$(ends a:0 "$work/keyed.mkv")" "$(ends v:0 "$work/keyed.mkv")" ||
    fail "the keyed .mkv's sound lasts $(ends a:0 "$work/keyed.mkv") s, its pictures $(ends v:0 "$work/keyed.mkv") s"
  cmp -s -n "$(wav_samples "$work/tune.wav" | wc -c)" <(ffmpeg -v error -i "$work/keyed.mkv" -map 0:a -f s16le -) \
    <(wav_samples "$work/tune.wav") || fail "Esc as a key played other sound than --frames"
  # The progress bar, with the sound and for the sound alone.
  for format in mkv wav; do
    script -qec "'$intro' --record '$work/bar.$format' --frames 5 --intro '$music/intro.toml' >/dev/null" \
      /dev/null >"$work/tty.txt" || fail "a .$format with a tune on a terminal exited $?"
    grep -qE ' ([0-9]+)/\1 frames' "$work/tty.txt" || fail "no progress bar for a .$format with a tune: $(cat "$work/tty.txt")"
  done
  # A .wav stopped midway leaves nothing, and an older one as it was.
  echo "an older recording" >"$work/long.wav"
  "$intro" --record "$work/long.wav" --frames 100000 --intro "$music/intro.toml" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ -n "$(find "$work" -maxdepth 1 -name '.korvel-*' -size +0)" ] && break
    sleep 0.05
  done
  kill -TERM $pid
  wait $pid
  [ $? -eq $((128 + $(kill -l TERM))) ] || fail "an interrupted .wav did not exit 128 + SIGTERM"
  [ "$(cat "$work/long.wav")" = "an older recording" ] || fail "an interrupted .wav replaced the older one"
  [ -z "$(find "$work" -maxdepth 1 -name '.korvel-*')" ] || fail "an interrupted .wav left its temporary"
  # Pictures only, as ever.
  for format in gif png; do
    record "$work/tune.$format" --frames 5 --intro "$music/intro.toml" || fail "the tune's .$format exited $?"
    [ -z "$(audio codec_name "$work/tune.$format")" ] || fail "the tune's .$format has sound"
  done
  ;;
silent)
  # Without a tune, the recordings as they were: no audio stream; and no .wav, refused before
  # anything is written, with one line.
  for format in mkv mp4 webm; do
    record "$work/intro.$format" --frames 5 || fail "the faithful .$format exited $?"
    [ -z "$(audio codec_name "$work/intro.$format")" ] || fail "the faithful .$format has an audio stream"
  done
  for board in "" "--intro ${KORVEL_BOARD:?}"; do
    # shellcheck disable=SC2086
    record "$work/intro.wav" --frames 5 $board
    status=$?
    [ $status -eq 2 ] || fail ".wav without a tune ($board) exited $status, not 2"
    [ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q "no tune" "$work/err.txt" ||
      fail ".wav without a tune ($board) was refused with: $(cat "$work/err.txt")"
    [ -s "$work/out.txt" ] && fail ".wav without a tune ($board) ran the intro"
    [ -e "$work/intro.wav" ] && fail ".wav without a tune ($board) wrote its file"
    [ -z "$(find "$work" -maxdepth 1 -name '.korvel-*')" ] || fail "a refused .wav left a temporary"
  done
  ;;
interrupted)
  # Stopped midway by any signal that ends a program, a capture leaves no file, not even its
  # temporary one, and an older file of the same name as it was; it says so and exits 128 + the
  # signal. A .png, written whole at the end, has no temporary while it runs.
  temporaries() { find "$work" -maxdepth 1 -name '.korvel-*' | wc -l; }
  end_text
  for signal in INT TERM HUP QUIT; do
    echo "an older recording" >"$work/long.mkv"
    "$intro" --record "$work/long.mkv" --frames 100000 >"$work/out.txt" 2>"$work/err.txt" &
    pid=$!
    for _ in $(seq 100); do
      [ -n "$(find "$work" -maxdepth 1 -name '.korvel-*' -size +0)" ] && break
      sleep 0.05
    done
    [ "$(temporaries)" -eq 1 ] || fail "SIG$signal: the capture never started writing"
    kill -$signal $pid
    wait $pid
    code=$?
    expected=$((128 + $(kill -l $signal)))
    [ $code -eq $expected ] || fail "SIG$signal: exited $code, not $expected"
    [ "$(cat "$work/long.mkv")" = "an older recording" ] || fail "SIG$signal: the older file changed"
    [ "$(temporaries)" -eq 0 ] && [ ! -e "$work/long.mkv.part" ] ||
      fail "SIG$signal: a temporary file was left: $(ls -A "$work")"
    grep -q interrupted "$work/err.txt" || fail "SIG$signal: nothing said on standard error"
    cmp -s "$work/out.txt" "$work/end-text.txt" || fail "SIG$signal: the end screen's rows were not printed"
  done
  "$intro" --record "$work/shot.png" --frames 2500000 >/dev/null 2>&1 &
  pid=$!
  sleep 0.5
  [ "$(temporaries)" -eq 0 ] || fail ".png: a temporary file while the intro runs"
  kill -TERM $pid
  wait $pid
  [ -e "$work/shot.png" ] && fail ".png: interrupted, yet written"
  ;;
files)
  # Nothing lost, nothing written through a link: two captures of one name each write their own
  # file and the one finished last is there whole; a link where the old temporary name was is
  # never followed, and a user's own FILE.part is never touched; a name as long as a name may be
  # is taken.
  record "$work/a.gif" --frames 300 --scale 1 || fail "a.gif exited $?"
  record "$work/b.gif" --frames 60 --scale 1 || fail "b.gif exited $?"
  "$intro" --record "$work/same.gif" --frames 300 --scale 1 >/dev/null 2>&1 &
  first=$!
  "$intro" --record "$work/same.gif" --frames 60 --scale 1 >/dev/null 2>&1 || fail "second same.gif"
  wait $first || fail "first same.gif exited $?"
  cmp -s "$work/same.gif" "$work/a.gif" || cmp -s "$work/same.gif" "$work/b.gif" ||
    fail "two captures of one name mixed their bytes"
  echo precious >"$work/victim"
  ln -s victim "$work/v.gif.part"
  echo "the user's" >"$work/mine.gif.part"
  record "$work/v.gif" --frames 5 || fail "v.gif exited $?"
  record "$work/mine.gif" --frames 5 || fail "mine.gif exited $?"
  [ "$(cat "$work/victim")" = precious ] || fail "a link at FILE.part was written through"
  [ -L "$work/v.gif.part" ] || fail "the link at FILE.part was removed"
  [ "$(cat "$work/mine.gif.part")" = "the user's" ] || fail "the user's own FILE.part was touched"
  long=$(printf 'n%.0s' $(seq 251)).gif
  record "$work/$long" --frames 5 || fail "a 255-byte name was refused: $(cat "$work/err.txt")"
  [ -s "$work/$long" ] || fail "nothing written under a 255-byte name"
  [ -z "$(find "$work" -maxdepth 1 -name '.korvel-*')" ] || fail "temporaries left: $(ls -A "$work")"
  ;;
refused)
  # Refused before anything runs: exit 2, one line, no file.
  record "$work/intro.avi" && fail "an .avi was not refused"
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || fail "an .avi was refused with: $(cat "$work/err.txt")"
  # A name's control bytes are shown escaped, never sent to the terminal.
  record "$work/x"$'\e[2J\n'".foo"
  [ $? -eq 2 ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -qF 'x\e[2J\n.foo' "$work/err.txt" &&
    ! grep -q $'\e' "$work/err.txt" || fail "a name's control bytes reached stderr: $(cat -v "$work/err.txt")"
  record "$work/missing/intro.mkv"
  [ $? -eq 2 ] || fail "a capture into a missing directory did not exit 2"
  grep -q "'$work/missing/intro.mkv'" "$work/err.txt" && ! grep -q '[.]korvel-' "$work/err.txt" ||
    fail "the message names no user's path: $(cat "$work/err.txt")"
  # Found before the first frame, not after the whole run: exit 2 at once.
  mkdir "$work/dir.mkv"
  record "$work/dir.mkv" --frames 2500000
  [ $? -eq 2 ] || fail "a directory as the file did not exit 2 at once"
  rmdir "$work/dir.mkv"
  # Without --frames, a key after the faithful pass's fade: the recording counts the pass.
  record "$work/late.gif" --keys 1001:1e
  [ $? -eq 2 ] && grep -q "Esc in frame 936 (the default --frames" "$work/err.txt" &&
    [ ! -e "$work/late.gif" ] || fail "a key after the faithful pass: $(cat "$work/err.txt")"
  # Hidden files named only by their extension.
  for name in ".gif" "rec/.mkv"; do
    mkdir -p "$work/rec"
    (cd "$work" && "$intro" --record "$name" --frames 5 >"$work/out.txt" 2>"$work/err.txt")
    [ $? -eq 2 ] || fail "--record $name was not refused"
    rmdir "$work/rec"
  done
  KORVEL_TEXT_FONT=/nonexistent.psf record "$work/intro.mkv"
  [ $? -eq 2 ] || fail "a missing font did not exit 2"
  grep -q console-setup-linux "$work/err.txt" || fail "a missing font was not named: $(cat "$work/err.txt")"
  for options in "--fullscreen" "--dump $work/frames" "--frames 0"; do
    # shellcheck disable=SC2086
    record "$work/intro.mkv" $options
    [ $? -eq 2 ] || fail "--record with $options was not refused"
  done
  "$intro" --record >/dev/null 2>&1
  [ $? -eq 2 ] || fail "--record without a file was not refused"
  [ -s "$work/out.txt" ] && fail "a refused capture ran the intro"
  rm -f "$work/out.txt" "$work/err.txt"
  [ -z "$(ls -A "$work")" ] || fail "refused captures left files: $(ls -A "$work")"
  ;;
progress)
  # On a terminal, a progress bar on standard error that reaches the last frame.
  script -qec "'$intro' --record '$work/intro.mkv' --frames 5 >/dev/null" /dev/null >"$work/tty.txt" ||
    fail "a capture on a terminal exited $?"
  grep -qE ' ([0-9]+)/\1 frames' "$work/tty.txt" || fail "no progress bar on a terminal: $(cat "$work/tty.txt")"
  ;;
*)
  fail "no part '$part'"
  ;;
esac

if [ $failures -eq 0 ]; then echo "recorded files, $part: all checks passed"; fi
exit $((failures > 0))
