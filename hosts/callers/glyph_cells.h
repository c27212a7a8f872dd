#pragma once

// A caller's picture as text cells: each cell one code page 437 block or shade in two colours, as
// BBS terminals and xterm-likes alike can show it. Shared by every encoding that draws with text
// (truecolor's half blocks, ansi's sixteen colours), so that one writer brings any terminal from
// one grid to the next.

#include <cstdint>
#include <vector>

#include "hosts/terminal/scaler.h"

namespace callers {

// The glyphs a cell is drawn with, by their code page 437 codes.
namespace glyph {
constexpr uint8_t space = 0x20;
constexpr uint8_t light_shade = 0xB0;   // a quarter of the cell in the foreground colour
constexpr uint8_t medium_shade = 0xB1;  // half
constexpr uint8_t dark_shade = 0xB2;    // three quarters
constexpr uint8_t full_block = 0xDB;
constexpr uint8_t lower_half = 0xDC;
constexpr uint8_t upper_half = 0xDF;
}  // namespace glyph

// One cell. Colours are text colour numbers 0 to 15 (the PC's order: 0 black, 1 blue, 2 green,
// ..., 15 white) with ColourForm::ansi16, 0x00RRGGBB with the 24-bit forms.
struct GlyphCell {
  uint8_t glyph = glyph::space;
  uint32_t fg = 0, bg = 0;
  bool operator==(const GlyphCell&) const = default;
};

// The whole terminal as this program draws it: the picture's cells at layout within a terminal
// of columns x rows, everything around it black.
struct Grid {
  int columns = 0, rows = 0;     // the terminal's
  terminal::Layout layout;       // where the picture goes
  std::vector<GlyphCell> cells;  // layout.columns x layout.rows, rows top to bottom
};

enum class Charset : uint8_t { cp437, utf8 };

enum class ColourForm : uint8_t {
  ansi16,       // SGR 30-37/40-47 with bold for bright, blink for bright paper under iCE colours
                // (code page 437), or SGR 90-97/100-107 (UTF-8)
  sgr_24bit,    // SGR 38;2;R;G;B and 48;2;R;G;B
  cterm_24bit,  // CTerm's CSI 1;R;G;B t (foreground) and CSI 0;R;G;B t (background)
};

// How a terminal is spoken to.
struct Dialect {
  Charset charset = Charset::cp437;
  ColourForm colours = ColourForm::ansi16;
  bool ice = false;  // bright backgrounds through the blink bit (CTerm's CSI ?33h)
  bool operator==(const Dialect&) const = default;
};

}  // namespace callers
