#pragma once

// The 80 x 25 text screen as a VGA shows it in mode 03h: 8 x 16 character cells from a PC console
// font, each pixel the DAC entry of its cell's foreground or background colour, and the blinking
// underline cursor. The picture is 640 x 400 palette indices into the DAC, so it scales and keeps
// its colours exactly like a graphics-mode picture. Used by the capture; a window can draw the end
// screen with it too.

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/virtual_pc.h"

namespace capture {

constexpr uint32_t glyph_width = 8;
constexpr uint32_t glyph_height = 16;

// Debian's console-setup-linux: the VGA's own typeface at 8 x 16, the window's font too.
constexpr const char* default_text_font_path = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

struct TextFont {
  std::vector<uint8_t> glyphs;  // 16 bytes a glyph, top row first, leftmost pixel in bit 7
  uint32_t glyph_of[256] = {};  // the glyph that shows each code page 437 character
};

// A PSF 1 or 2 font, gzipped or not, 8 x 16. Characters the font lacks show as '?'.
bool load_text_font(const std::string& path, TextFont& font, std::string& error);

// The VGA turns the cursor on and off every 16 frames, as the window shows it too.
constexpr bool cursor_shown(uint32_t frame) {
  return frame / 16 % 2 == 0;
}

// Writes 640 x 400 indices into `out`. The cursor covers scan lines 13 and 14 of its cell, in the
// cell's foreground colour, as the BIOS sets it up for 16-line characters.
void draw_text_screen(const TextFont& font,
                      const vpc::TextCell (&cells)[vpc::text_rows][vpc::text_columns],
                      uint8_t cursor_row, uint8_t cursor_column, bool cursor_visible, uint8_t* out);

}  // namespace capture
