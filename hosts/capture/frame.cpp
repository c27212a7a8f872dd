#include "hosts/capture/frame.h"

#include <cstring>

namespace capture {

void bgr0(const support::Upscaler& upscaler, const vpc::PictureView& in, uint8_t* out,
          uint32_t out_stride) {
  uint32_t rgb[256];
  vpc::dac_to_rgb(in.dac, rgb);
  // Bytes in memory order whatever the machine's own.
  uint8_t colour[256][4];
  for (int entry = 0; entry < 256; ++entry) {
    colour[entry][0] = static_cast<uint8_t>(rgb[entry]);
    colour[entry][1] = static_cast<uint8_t>(rgb[entry] >> 8);
    colour[entry][2] = static_cast<uint8_t>(rgb[entry] >> 16);
    colour[entry][3] = 0;
  }
  const std::vector<uint32_t>& column = upscaler.source_columns();
  const std::vector<uint32_t>& row = upscaler.source_rows();
  const std::size_t in_width = upscaler.in_width();
  const std::size_t width = column.size();
  for (std::size_t y = 0; y < row.size(); ++y) {
    uint8_t* line = out + y * out_stride;
    if (y > 0 && row[y] == row[y - 1]) {
      std::memcpy(line, line - out_stride, width * 4);
      continue;
    }
    const uint8_t* source = in.indices + std::size_t{row[y]} * in_width;
    if (width % in_width == 0) {
      // Whole pixels side by side, the usual case: no column map to follow.
      const std::size_t factor = width / in_width;
      uint8_t* out_pixel = line;
      for (std::size_t x = 0; x < in_width; ++x) {
        for (std::size_t copy = 0; copy < factor; ++copy, out_pixel += 4) {
          std::memcpy(out_pixel, colour[source[x]], 4);
        }
      }
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) std::memcpy(line + x * 4, colour[source[column[x]]], 4);
  }
}

void bgr0(const uint32_t* rgb, uint32_t width, uint32_t height, uint8_t* out, uint32_t out_stride) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* pixel = out + std::size_t{y} * out_stride;
    for (const uint32_t* from = rgb + std::size_t{y} * width; from < rgb + (y + 1) * width;
         ++from, pixel += 4) {
      pixel[0] = static_cast<uint8_t>(*from);
      pixel[1] = static_cast<uint8_t>(*from >> 8);
      pixel[2] = static_cast<uint8_t>(*from >> 16);
      pixel[3] = 0;
    }
  }
}

const std::vector<uint32_t>& Frame::filtered(const vpc::PictureView& picture) {
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  if (filter_.in_width() != width || filter_.in_height() != height) {
    filter_.resize(width, height, static_cast<int>(geometry_.width),
                   static_cast<int>(geometry_.height));
    filtered_.resize(std::size_t{geometry_.width} * geometry_.height);
  }
  uint32_t rgb[256];
  vpc::dac_to_rgb(picture.dac, rgb);
  picture_rgb_.resize(std::size_t{picture.width} * picture.height);
  for (std::size_t i = 0; i < picture_rgb_.size(); ++i) picture_rgb_[i] = rgb[picture.indices[i]];
  filter_.scale(picture_rgb_.data(), filtered_.data(), geometry_.width);
  return filtered_;
}

const support::Upscaler& Frame::upscaler_for(const vpc::PictureView& picture) const {
  return picture.width == text_screen_width ? text_ : screen_;
}

}  // namespace capture
