#pragma once

// What a picture drawn smaller should look like, worked out the slow way for the tests that
// read back the window and the recordings: each output pixel the average, in linear light and
// in floating point, of the source pixels it covers, each weighted by the area it covers, back
// in sRGB rounded to nearest. The program's own filter works in 16-bit fixed point, so it may
// differ by the rounding of one level.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace area_average {

inline double linear(uint8_t srgb) {
  const double v = srgb / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline uint8_t srgb(double linear) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
}

// How much of output pixel o (of output) source pixel i (of source) covers, as a fraction.
inline double cover(int o, int output, int i, int source) {
  const double begin = double(o) * source / output, end = double(o + 1) * source / output;
  return std::max(0.0, std::min(end, i + 1.0) - std::max(begin, double(i))) * output / source;
}

// in: width x height pixels of three bytes, R G B; out: out_width x out_height the same.
inline std::vector<uint8_t> scaled(const std::vector<uint8_t>& in, int width, int height,
                                   int out_width, int out_height) {
  std::vector<uint8_t> out(std::size_t{3} * out_width * out_height);
  for (int oy = 0; oy < out_height; ++oy) {
    const int y0 = oy * height / out_height,
              y1 = std::min(height - 1, (oy + 1) * height / out_height);
    for (int ox = 0; ox < out_width; ++ox) {
      const int x0 = ox * width / out_width, x1 = std::min(width - 1, (ox + 1) * width / out_width);
      double sum[3] = {0, 0, 0};
      for (int y = y0; y <= y1; ++y) {
        const double down = cover(oy, out_height, y, height);
        for (int x = x0; x <= x1; ++x) {
          const double weight = down * cover(ox, out_width, x, width);
          for (int c = 0; c < 3; ++c)
            sum[c] += weight * linear(in[3 * (static_cast<std::size_t>(y) * width + x) + c]);
        }
      }
      for (int c = 0; c < 3; ++c)
        out[3 * (static_cast<std::size_t>(oy) * out_width + ox) + c] = srgb(sum[c]);
    }
  }
  return out;
}

}  // namespace area_average
