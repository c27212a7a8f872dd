#pragma once

// The VGA picture reduced to a caller's cells, in linear light as the eye mixes pixels from afar:
// truecolor as half blocks, two pixels a cell in 24-bit colour (the terminal host's picture code);
// ansi as the one glyph of space, half and full blocks and three shades, and the two of the
// sixteen text colours, that come closest to each cell's upper and lower halves.

#include <cstdint>
#include <vector>

#include "hosts/callers/glyph_cells.h"
#include "hosts/terminal/scaler.h"

namespace callers {

class CellReducer {
 public:
  // Where the picture goes; the next reduction uses it.
  void resize(const terminal::Layout& layout);
  // indices: 320 x 200 palette indices; dac: 256 x 3 six-bit components. Out: the layout's cells,
  // upper half blocks with fg the upper pixel and bg the lower, 0x00RRGGBB.
  void true_colour(const uint8_t* indices, const uint8_t* dac, std::vector<GlyphCell>& out);
  // Out: the layout's cells in text colours 0 to 15; backgrounds 0 to 7 unless ice.
  void ansi(const uint8_t* indices, const uint8_t* dac, bool ice, std::vector<GlyphCell>& out);
};

}  // namespace callers
