#pragma once

// Where the picture goes in the terminal and how it gets there: the fit of the VGA's 320 x 200 to
// the terminal's cells, and the smooth scaling down to that size.

#include <cstdint>
#include <vector>

#include "hosts/terminal/colour.h"
#include "support/area_filter.h"
#include "vpc/virtual_pc.h"

namespace terminal {

// Where the picture goes: cells [left, left + columns) x [top, top + rows) of the terminal, each
// cell two picture pixels one above the other.
struct Layout {
  int left = 0, top = 0;
  int columns = 0, rows = 0;
  bool operator==(const Layout&) const = default;
};

// The largest picture that fits the terminal with the VGA's proportions, never wider than 320
// columns, as there is no more detail to show: 320 x 100 cells show every pixel. Half a cell stands
// for one VGA pixel, as near as cells come to the VGA's tall pixels on a 4:3 monitor: exactly for
// cells of 5 x 12, 16:10 for the usual 1 x 2. The cell shapes terminals report are not used, as
// some (tmux) report made-up ones.
Layout fit(int terminal_columns, int terminal_rows);

// Area-averaging resampling, shared with the window and the recordings.
using support::box_filter;
using support::Tap;

// The 320 x 200 indexed picture, scaled to width x height RGB pixels, rows top to bottom, by the
// one area filter: pixels are averaged in linear light, as the eye mixes them from afar, so a lone
// white star among three black pixels stays a visible grey instead of fading to a quarter of its
// brightness.
class Scaler {
 public:
  void resize(int width, int height);
  // indices: 320 x 200 palette indices; dac: 256 x 3 six-bit components.
  void scale(const uint8_t* indices, const uint8_t* dac, std::vector<Rgb>& out);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  support::AreaFilter filter_;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(vpc::screen_bytes);  // 0x00RRGGBB
  std::vector<uint32_t> scaled_;
};

}  // namespace terminal
