#pragma once

// A picture as the VGA holds it, palette indices and six-bit DAC entries, and its nearest-neighbour
// upscale into a capture frame. Every format starts from this, so each keeps the colours exact.

#include <cstdint>
#include <vector>

#include "hosts/capture/geometry.h"

namespace capture {

struct Picture {
  uint32_t width;
  uint32_t height;
  const uint8_t* indices;  // width * height, rows from the top
  const uint8_t* dac;      // 256 entries, red, green, blue, six bits each
};

// Maps a picture of one size onto frames of another, pixel for pixel by nearest neighbour.
class Upscaler {
 public:
  Upscaler(uint32_t in_width, uint32_t in_height, uint32_t out_width, uint32_t out_height);

  // Palette indices as they are: for GIF and PNG, which carry the palette beside them.
  void indices(const uint8_t* in, uint8_t* out, uint32_t out_stride) const;
  // 8-bit B, G, R, 0 per pixel (FFmpeg's bgr0), the DAC widened as (v << 2) | (v >> 4).
  void bgr0(const Picture& in, uint8_t* out, uint32_t out_stride) const;

 private:
  uint32_t in_width_;
  std::vector<uint32_t> column_;
  std::vector<uint32_t> row_;
};

// Every frame of a capture, at its own size.
class Frame {
 public:
  explicit Frame(const Geometry& geometry) : geometry_(geometry) {}
  const Upscaler& upscaler_for(const Picture& picture);
  const Geometry& geometry() const { return geometry_; }

 private:
  Geometry geometry_;
  Upscaler screen_{vpc::screen_width, vpc::screen_height, geometry_.width, geometry_.height};
  Upscaler text_{text_screen_width, text_screen_height, geometry_.width, geometry_.height};
};

}  // namespace capture
