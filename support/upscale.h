#pragma once

// A picture's palette indices upscaled pixel for pixel by nearest neighbour, and the 4:3 size a
// picture takes as an image with square pixels. The recordings and the window's screenshots both
// start from these, so their pixels and colours stay exactly the VGA's.

#include <cstdint>
#include <vector>

#include "vpc/virtual_pc.h"

namespace support {

// Nearest neighbour: output pixel i of `out` shows source pixel `nearest_source(i, in, out)` of
// `in`, the one under its centre.
constexpr uint32_t nearest_source(uint32_t i, uint32_t in, uint32_t out) {
  return static_cast<uint32_t>((2 * static_cast<uint64_t>(i) + 1) * in / (2 * uint64_t{out}));
}

struct Size {
  uint32_t width;
  uint32_t height;
};

// A VGA monitor showed 320 x 200 at 4:3, each pixel 1.2 times as tall as wide. Image viewers
// ignore any pixel shape a file claims, so the image itself is 4:3 with square pixels: each pixel
// `scale` wide and its rows repeated 1.2 * scale times on average (exactly 6 at scale 5).
constexpr Size four_by_three(uint32_t scale) {
  return {vpc::screen_width * scale, vpc::screen_height * scale * 6 / 5};
}

// Maps a picture of one size onto frames of another, pixel for pixel by nearest neighbour.
class Upscaler {
 public:
  Upscaler(uint32_t in_width, uint32_t in_height, uint32_t out_width, uint32_t out_height);

  // Palette indices as they are, for formats that carry the palette beside them.
  void indices(const uint8_t* in, uint8_t* out, uint32_t out_stride) const;

  // For conversions of their own: the source column of each output column, the source row of
  // each output row.
  uint32_t in_width() const { return in_width_; }
  const std::vector<uint32_t>& source_columns() const { return column_; }
  const std::vector<uint32_t>& source_rows() const { return row_; }

 private:
  uint32_t in_width_;
  std::vector<uint32_t> column_;
  std::vector<uint32_t> row_;
};

}  // namespace support
