#include "hosts/terminal/cells.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using terminal::Cell;
using terminal::ColourMode;
using terminal::Rgb;

TEST(ToCells, TopAndBottomHalves) {
  std::vector<Rgb> pixels = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};  // 2 x 2
  std::vector<Cell> cells;
  terminal::to_cells(pixels, 2, 1, ColourMode::true_colour, cells);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0], (Cell{0x010000, 0x030000}));
  EXPECT_EQ(cells[1], (Cell{0x020000, 0x040000}));
  terminal::to_cells({{255, 0, 0}, {0, 0, 255}}, 1, 1, ColourMode::xterm_256, cells);
  EXPECT_EQ(cells[0], (Cell{196, 21}));
}

}  // namespace
