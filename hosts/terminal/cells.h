#pragma once

// The picture as terminal cells: each cell an upper and a lower half, two pixels one above the
// other, in the colours the terminal is told.

#include <vector>

#include "hosts/terminal/colour.h"

namespace terminal {

struct Cell {
  Colour top, bottom;
  bool operator==(const Cell&) const = default;
};

// Both halves of each cell from a width x (2 * rows) picture.
void to_cells(const std::vector<Rgb>& pixels, int width, int rows, ColourMode mode,
              std::vector<Cell>& out);

}  // namespace terminal
