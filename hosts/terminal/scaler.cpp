#include "hosts/terminal/scaler.h"

#include <algorithm>

#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace terminal {

Layout fit(int terminal_columns, int terminal_rows) {
  if (terminal_columns < 1 || terminal_rows < 1) return {};
  // 320 x 200 half cells, scaled down alike in both directions where the terminal is smaller.
  long columns = std::min(terminal_columns, static_cast<int>(vpc::screen_width));
  long rows = (columns * vpc::screen_height / 2 + vpc::screen_width / 2) / vpc::screen_width;
  if (rows > terminal_rows) {
    rows = terminal_rows;
    columns =
        std::min<long>(terminal_columns, (rows * 2 * vpc::screen_width + vpc::screen_height / 2) /
                                             vpc::screen_height);
  }
  columns = std::max(1L, columns);
  rows = std::max(1L, rows);
  Layout layout;
  layout.columns = static_cast<int>(columns);
  layout.rows = static_cast<int>(rows);
  layout.left = (terminal_columns - layout.columns) / 2;
  layout.top = (terminal_rows - layout.rows) / 2;
  return layout;
}

Scaler::Filter Scaler::flatten(const std::vector<std::vector<Tap>>& taps) {
  Filter filter;
  for (const std::vector<Tap>& list : taps) {
    // box_filter's sources for one output are consecutive.
    filter.spans.push_back({list.front().source, static_cast<uint16_t>(list.size()),
                            static_cast<uint32_t>(filter.weights.size())});
    for (const Tap& tap : list) filter.weights.push_back(tap.weight);
  }
  return filter;
}

void Scaler::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  across_ = flatten(box_filter(vpc::screen_width, width_));
  down_ = flatten(box_filter(vpc::screen_height, height_));
  across_done_.assign(static_cast<std::size_t>(width_) * 3 * vpc::screen_height, 0);
}

// Weights sum to 1 << 16 and linear values stay below it, so every sum fits 32 bits.
void Scaler::scale(const uint8_t* indices, const uint8_t* dac, std::vector<Rgb>& out) {
  const LinearTables& tables = linear_tables();
  uint32_t rgb[256];
  vpc::dac_to_rgb(dac, rgb);
  uint16_t palette[256][3];
  for (int entry = 0; entry < 256; ++entry) {
    palette[entry][0] = tables.to_linear[rgb[entry] >> 16 & 0xFF];
    palette[entry][1] = tables.to_linear[rgb[entry] >> 8 & 0xFF];
    palette[entry][2] = tables.to_linear[rgb[entry] & 0xFF];
  }
  constexpr uint32_t half = 1u << 15;
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  for (int y = 0; y < vpc::screen_height; ++y) {
    const uint8_t* row = indices + y * vpc::screen_width;
    uint16_t* done = across_done_.data() + y * stride;
    for (int x = 0; x < width_; ++x) {
      const Span& span = across_.spans[x];
      const uint32_t* weight = across_.weights.data() + span.weights;
      uint32_t r = half, g = half, b = half;
      for (int t = 0; t < span.count; ++t) {
        const uint16_t* c = palette[row[span.first + t]];
        r += weight[t] * c[0];
        g += weight[t] * c[1];
        b += weight[t] * c[2];
      }
      done[3 * x] = static_cast<uint16_t>(r >> 16);
      done[3 * x + 1] = static_cast<uint16_t>(g >> 16);
      done[3 * x + 2] = static_cast<uint16_t>(b >> 16);
    }
  }
  out.resize(static_cast<std::size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    const Span& span = down_.spans[y];
    const uint32_t* weight = down_.weights.data() + span.weights;
    const uint16_t* first = across_done_.data() + span.first * stride;
    Rgb* target = out.data() + y * width_;
    for (int x = 0; x < width_; ++x) {
      uint32_t r = half, g = half, b = half;
      for (int t = 0; t < span.count; ++t) {
        const uint16_t* c = first + t * stride + 3 * x;
        r += weight[t] * c[0];
        g += weight[t] * c[1];
        b += weight[t] * c[2];
      }
      target[x] = {tables.from_linear[r >> 16], tables.from_linear[g >> 16],
                   tables.from_linear[b >> 16]};
    }
  }
}

}  // namespace terminal
