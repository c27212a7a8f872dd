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

void Scaler::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  filter_.resize(vpc::screen_width, vpc::screen_height, width_, height_);
  scaled_.assign(static_cast<std::size_t>(width_) * height_, 0);
}

void Scaler::scale(const uint8_t* indices, const uint8_t* dac, std::vector<Rgb>& out) {
  uint32_t rgb[256];
  vpc::dac_to_rgb(dac, rgb);
  for (uint32_t i = 0; i < vpc::screen_bytes; ++i) pixels_[i] = rgb[indices[i]];
  filter_.scale(pixels_.data(), scaled_.data(), width_);
  out.resize(scaled_.size());
  for (std::size_t i = 0; i < scaled_.size(); ++i) {
    const uint32_t p = scaled_[i];
    out[i] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
  }
}

}  // namespace terminal
