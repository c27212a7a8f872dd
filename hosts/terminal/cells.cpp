#include "hosts/terminal/cells.h"

namespace terminal {

void to_cells(const std::vector<Rgb>& pixels, int width, int rows, ColourMode mode,
              std::vector<Cell>& out) {
  out.resize(static_cast<std::size_t>(width) * rows);
  for (int r = 0; r < rows; ++r) {
    const Rgb* top = pixels.data() + (2 * r) * width;
    const Rgb* bottom = top + width;
    for (int c = 0; c < width; ++c) {
      out[r * width + c] = {terminal_colour(top[c], mode), terminal_colour(bottom[c], mode)};
    }
  }
}

}  // namespace terminal
