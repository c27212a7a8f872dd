#pragma once

// The VGA picture reduced to a caller's cells, in linear light as the eye mixes pixels from afar:
// truecolor as half blocks, two pixels a cell in 24-bit colour (the terminal host's picture code);
// ansi as the one glyph of space, half and full blocks and three shades, and the two of the
// sixteen text colours, that come closest to each cell's upper and lower halves.

#include <cstdint>
#include <vector>

#include "hosts/terminal/cells.h"
#include "hosts/terminal/colour.h"

#include "hosts/callers/glyph_cells.h"
#include "hosts/terminal/scaler.h"

namespace callers {

// The ansi cell closest to a cell whose halves the picture shows as upper and lower (sRGB): the
// glyph, foreground (0 to 15) and background (0 to 15 with ice, else 0 to 7) whose halves, in
// linear light, differ least from them in the sum of squares. A shade shows its mix, a quarter,
// half or three quarters foreground, in both halves. A space's foreground is 0, and so is a full
// block's background; where two choices come equally close, a space or shade is preferred to a
// half block, and the upper half block to the lower.
GlyphCell closest_cell(terminal::Rgb upper, terminal::Rgb lower, bool ice);

class CellReducer {
 public:
  // Where the picture goes; the next reduction uses it.
  void resize(const terminal::Layout& layout);
  // indices: 320 x 200 palette indices; dac: 256 x 3 six-bit components. Out: the layout's cells,
  // upper half blocks with fg the upper pixel and bg the lower, 0x00RRGGBB.
  void true_colour(const uint8_t* indices, const uint8_t* dac, std::vector<GlyphCell>& out);
  // Out: the layout's cells in text colours 0 to 15; backgrounds 0 to 7 unless ice.
  void ansi(const uint8_t* indices, const uint8_t* dac, bool ice, std::vector<GlyphCell>& out);

 private:
  // What closest_cell chose for recent pairs of halves: most cells of a frame are black, and
  // most of the others repeat from cell to cell and frame to frame.
  struct Remembered {
    uint64_t key = 0;  // both halves and ice; 0 for none
    GlyphCell cell;
  };
  terminal::Layout layout_;
  terminal::Scaler scaler_;
  std::vector<terminal::Rgb> scaled_;
  std::vector<terminal::Cell> halves_;
  std::vector<Remembered> remembered_;
};

}  // namespace callers
