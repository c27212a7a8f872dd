#include "support/area_filter.h"

#include <algorithm>
#include <cmath>

namespace support {

LinearTables::LinearTables() {
  auto decode = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  for (int v = 0; v < 256; ++v) {
    to_linear[v] = static_cast<uint16_t>(std::lround(decode(v / 255.0) * 65535));
  }
  // Each linear value goes back to the sRGB value whose own linear value is nearest.
  int srgb = 0;
  for (int l = 0; l < 65536; ++l) {
    while (srgb < 255 && l > (to_linear[srgb] + to_linear[srgb + 1]) / 2) ++srgb;
    from_linear[l] = static_cast<uint8_t>(srgb);
  }
}

const LinearTables& linear_tables() {
  static const LinearTables tables;
  return tables;
}

uint16_t to_linear(uint8_t srgb) {
  return linear_tables().to_linear[srgb];
}
uint8_t from_linear(uint16_t linear) {
  return linear_tables().from_linear[linear];
}

std::vector<std::vector<Tap>> box_filter(int source_length, int output_length) {
  std::vector<std::vector<Tap>> taps(std::max(output_length, 0));
  if (source_length < 1) return taps;
  const long s = source_length, n = output_length;
  for (long o = 0; o < n; ++o) {
    // In units of 1 / n source element: output o spans [o * s, (o + 1) * s).
    long begin = o * s, end = begin + s;
    // Weights from the running total of overlap, rounded once each: they sum to exactly 1 << 16
    // and none is off by a whole unit.
    long covered = 0;
    for (long source = begin / n; source < s && source * n < end; ++source) {
      long overlap = std::min(end, (source + 1) * n) - std::max(begin, source * n);
      if (overlap <= 0) continue;
      auto weight = static_cast<uint32_t>(((covered + overlap) << 16) / s - (covered << 16) / s);
      covered += overlap;
      taps[o].push_back({static_cast<uint16_t>(source), weight});
    }
  }
  return taps;
}

AreaFilter::Filter AreaFilter::flatten(const std::vector<std::vector<Tap>>& taps) {
  Filter filter;
  for (const std::vector<Tap>& list : taps) {
    filter.spans.push_back({list.empty() ? uint16_t{0} : list.front().source,
                            static_cast<uint16_t>(list.size()),
                            static_cast<uint32_t>(filter.weights.size())});
    for (const Tap& tap : list) filter.weights.push_back(tap.weight);
  }
  return filter;
}

void AreaFilter::resize(int in_width, int in_height, int out_width, int out_height) {
  in_width_ = std::max(0, in_width);
  in_height_ = std::max(0, in_height);
  out_width_ = std::max(0, out_width);
  out_height_ = std::max(0, out_height);
  across_ = flatten(box_filter(in_width_, out_width_));
  down_ = flatten(box_filter(in_height_, out_height_));
  across_done_.assign(std::size_t{3} * out_width_ * in_height_, 0);
}

// Weights sum to 1 << 16 and linear values stay below it, so every sum fits 32 bits.
void AreaFilter::scale(const uint32_t* in, uint32_t* out, std::ptrdiff_t out_pitch) {
  const LinearTables& tables = linear_tables();
  constexpr uint32_t half = 1u << 15;
  const std::size_t stride = std::size_t{3} * out_width_;
  for (int y = 0; y < in_height_; ++y) {
    const uint32_t* row = in + static_cast<std::size_t>(y) * in_width_;
    uint16_t* done = across_done_.data() + y * stride;
    for (int x = 0; x < out_width_; ++x) {
      const Span& span = across_.spans[x];
      const uint32_t* weight = across_.weights.data() + span.weights;
      uint32_t c0 = half, c1 = half, c2 = half;
      for (int t = 0; t < span.count; ++t) {
        const uint32_t pixel = row[span.first + t];
        c0 += weight[t] * tables.to_linear[pixel & 0xFF];
        c1 += weight[t] * tables.to_linear[pixel >> 8 & 0xFF];
        c2 += weight[t] * tables.to_linear[pixel >> 16 & 0xFF];
      }
      done[3 * x] = static_cast<uint16_t>(c0 >> 16);
      done[3 * x + 1] = static_cast<uint16_t>(c1 >> 16);
      done[3 * x + 2] = static_cast<uint16_t>(c2 >> 16);
    }
  }
  for (int y = 0; y < out_height_; ++y) {
    const Span& span = down_.spans[y];
    const uint32_t* weight = down_.weights.data() + span.weights;
    const uint16_t* first = across_done_.data() + span.first * stride;
    uint32_t* target = out + y * out_pitch;
    for (int x = 0; x < out_width_; ++x) {
      uint32_t c0 = half, c1 = half, c2 = half;
      for (int t = 0; t < span.count; ++t) {
        const uint16_t* c = first + t * stride + 3 * x;
        c0 += weight[t] * c[0];
        c1 += weight[t] * c[1];
        c2 += weight[t] * c[2];
      }
      target[x] = uint32_t{tables.from_linear[c0 >> 16]} |
                  uint32_t{tables.from_linear[c1 >> 16]} << 8 |
                  uint32_t{tables.from_linear[c2 >> 16]} << 16;
    }
  }
}

}  // namespace support
