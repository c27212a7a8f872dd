#include "support/upscale.h"

#include <cstring>

namespace support {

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

}  // namespace support
