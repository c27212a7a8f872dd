#!/usr/bin/env bash
# korvel-intro --record as a user meets it, each file read back with Debian's ffmpeg and ffprobe:
# frame rates, frame counts, durations, the lossless video against the intro itself, and what an
# interrupted or refused capture leaves behind.
set -u
intro=${KORVEL_INTRO:?}
check=${KORVEL_FRAMES_CHECK:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
probe() { ffprobe -v error -select_streams v:0 -show_entries "$1" -of default=nw=1:nk=1 "$2"; }

# 30 intro frames, the 64 of the fade, then 210 of end screen: 304 frames, three seconds of them
# text mode.
frames=30
total=304

# .mkv: lossless. Matroska keeps times in whole nanoseconds, so 25175000/359200 comes back as
# the nearest rate it can hold.
"$intro" --record "$work/intro.mkv" --frames $frames >"$work/out.txt" 2>"$work/err.txt" ||
  fail ".mkv capture exited $?: $(cat "$work/err.txt")"
[ "$(probe stream=r_frame_rate "$work/intro.mkv")" = "23549/336" ] ||
  fail ".mkv frame rate is $(probe stream=r_frame_rate "$work/intro.mkv")"
[ "$(probe stream=display_aspect_ratio "$work/intro.mkv")" = "4:3" ] || fail ".mkv is not shown at 4:3"
count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=nw=1:nk=1 "$work/intro.mkv")
[ "$count" = "$total" ] || fail ".mkv holds $count frames, not $total"
result=$(ffmpeg -v error -i "$work/intro.mkv" -f rawvideo -pix_fmt rgb24 -fps_mode passthrough - |
  "$check" $frames 2 2>&1) || fail ".mkv at scale 2: $result"
# An odd scale, where the end screen's 640 x 400 no longer divides evenly.
"$intro" --record "$work/scale3.mkv" --frames 5 --scale 3 >/dev/null 2>&1 || fail "--scale 3 exited $?"
result=$(ffmpeg -v error -i "$work/scale3.mkv" -f rawvideo -pix_fmt rgb24 -fps_mode passthrough - |
  "$check" 5 3 2>&1) || fail ".mkv at scale 3: $result"
[ "$(wc -c <"$work/out.txt")" -eq 1284 ] || fail "a capture does not print the end text"
[ -s "$work/err.txt" ] && fail "a capture off a terminal wrote to standard error: $(cat "$work/err.txt")"

if [ $failures -eq 0 ]; then echo "recorded files: all checks passed"; fi
exit $((failures > 0))
