#include "hosts/capture/picture.h"

#include <cstring>

#include "vpc/virtual_pc.h"

namespace capture {

Upscaler::Upscaler(uint32_t in_width, uint32_t in_height, uint32_t out_width, uint32_t out_height)
    : in_width_(in_width), column_(out_width), row_(out_height) {
  for (uint32_t x = 0; x < out_width; ++x) column_[x] = nearest_source(x, in_width, out_width);
  for (uint32_t y = 0; y < out_height; ++y) row_[y] = nearest_source(y, in_height, out_height);
}

void Upscaler::indices(const uint8_t* in, uint8_t* out, uint32_t out_stride) const {
  const std::size_t width = column_.size();
  for (std::size_t y = 0; y < row_.size(); ++y) {
    uint8_t* line = out + y * out_stride;
    if (y > 0 && row_[y] == row_[y - 1]) {
      std::memcpy(line, line - out_stride, width);
      continue;
    }
    const uint8_t* source = in + std::size_t{row_[y]} * in_width_;
    for (std::size_t x = 0; x < width; ++x) line[x] = source[column_[x]];
  }
}

void Upscaler::bgr0(const Picture& in, uint8_t* out, uint32_t out_stride) const {
  uint32_t colour[256];
  for (int entry = 0; entry < 256; ++entry) {
    const uint8_t* rgb = in.dac + entry * 3;
    uint8_t bytes[4] = {vpc::widen_six_bits(rgb[2]), vpc::widen_six_bits(rgb[1]),
                        vpc::widen_six_bits(rgb[0]), 0};
    std::memcpy(&colour[entry], bytes, 4);
  }
  const std::size_t width = column_.size();
  for (std::size_t y = 0; y < row_.size(); ++y) {
    uint8_t* line = out + y * out_stride;
    if (y > 0 && row_[y] == row_[y - 1]) {
      std::memcpy(line, line - out_stride, width * 4);
      continue;
    }
    const uint8_t* source = in.indices + std::size_t{row_[y]} * in_width_;
    if (width % in_width_ == 0) {
      // Whole pixels side by side, the usual case: no column map to follow.
      const std::size_t factor = width / in_width_;
      uint8_t* out_pixel = line;
      for (std::size_t x = 0; x < in_width_; ++x) {
        for (std::size_t copy = 0; copy < factor; ++copy, out_pixel += 4) {
          std::memcpy(out_pixel, &colour[source[x]], 4);
        }
      }
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      std::memcpy(line + x * 4, &colour[source[column_[x]]], 4);
    }
  }
}

const Upscaler& Frame::upscaler_for(const Picture& picture) {
  return picture.width == text_screen_width ? text_ : screen_;
}

}  // namespace capture
