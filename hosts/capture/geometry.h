#pragma once

// The arithmetic of a capture, kept apart from any encoder so that it can be checked by itself:
// the exact frame rate, the size a picture is scaled to, and the delays of an animated GIF.

#include <cstdint>
#include <numeric>

#include "support/text_screen.h"
#include "support/upscale.h"
#include "vpc/virtual_pc.h"

namespace capture {

struct Rational {
  int64_t num;
  int64_t den;
  friend constexpr bool operator==(const Rational&, const Rational&) = default;
};

constexpr Rational lowest_terms(Rational r) {
  int64_t divisor = std::gcd(r.num, r.den);
  return divisor == 0 ? r : Rational{r.num / divisor, r.den / divisor};
}

// One picture per retrace of mode 13h: the dot clock over the dots of one frame, 70.0863 Hz.
constexpr Rational frame_rate = lowest_terms({vpc::dot_clock_hz, vpc::dots_per_frame});
static_assert(frame_rate == Rational{125875, 1796});

// The picture shown after the fade: the 80 x 25 text screen in an 8 x 16 font, 640 x 400. It
// covers the same screen as 320 x 200 does, so it scales into the same frame.
constexpr uint32_t text_screen_width = support::pixels_wide;
constexpr uint32_t text_screen_height = support::pixels_high;

// How long a capture shows the end screen: three seconds, and one frame more when that makes the
// whole capture an even number of frames, so that a GIF's last frame is never a lone one.
constexpr uint32_t end_screen_frames(uint32_t frames_before) {
  constexpr uint32_t hold_frames = 210;  // 3 s at the retrace's 70 Hz, to the frame
  return hold_frames + (frames_before + hold_frames) % 2;
}

// The size of every frame of a capture and the shape of its pixels. A VGA monitor showed
// 320 x 200 at 4:3, each pixel 1.2 times as tall as wide.
struct Geometry {
  uint32_t width;
  uint32_t height;
  Rational sample_aspect;  // width of a pixel over its height, as a player should show it
};

// Video: each pixel becomes scale x scale, and the container says the pixels are 5:6, which every
// player honours; the picture stays sharp and keeps its proportions.
constexpr Geometry video_geometry(uint32_t scale) {
  return {vpc::screen_width * scale, vpc::screen_height * scale, {5, 6}};
}

// GIF and PNG: browsers ignore any pixel shape an image claims, so the image itself is 4:3 with
// square pixels: rows are repeated 1.2 * scale times on average (exactly 6 at scale 5).
constexpr Geometry image_geometry(uint32_t scale) {
  const support::Size size = support::four_by_three(scale);
  return {size.width, size.height, {1, 1}};
}

// Browsers show GIF delays under 2 cs as 10 cs, so 70 pictures a second cannot be shown one by
// one. A GIF shows every second picture, each for the time until the next shown picture begins,
// rounded to whole centiseconds on the intro's own clock: the delays run 3,3,3,3,3,3,2 cs (20 cs
// per 14 pictures) with an occasional extra 3, and the GIF never drifts from the intro by more
// than half a centisecond.
constexpr uint32_t gif_picture_step = 2;

// When picture `picture` (counted from 0) begins, in centiseconds from the first, rounded.
constexpr uint64_t gif_centiseconds_at(uint64_t picture) {
  constexpr Rational picture_cs = lowest_terms({100 * frame_rate.den, frame_rate.num});
  return (2 * picture * picture_cs.num + picture_cs.den) / (2 * picture_cs.den);
}

// The delay of the GIF frame that shows pictures first .. next - 1.
constexpr uint32_t gif_delay_cs(uint64_t first, uint64_t next) {
  return static_cast<uint32_t>(gif_centiseconds_at(next) - gif_centiseconds_at(first));
}

}  // namespace capture
