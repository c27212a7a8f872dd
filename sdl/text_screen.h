#pragma once

// The 80 x 25 text screen as a VGA showed it, drawn with an 8 x 16 console font: Linux console
// fonts (PSF version 1, optionally gzipped) from Debian's console-setup-linux are the VGA's own
// character shapes. Nothing of SDL here.

#include <cstdint>
#include <string>
#include <vector>

#include "vpc/virtual_pc.h"

namespace sdl_host {

constexpr int glyph_width = 8;
constexpr int glyph_height = 16;
constexpr int text_pixels_wide = vpc::text_columns * glyph_width;  // 640
constexpr int text_pixels_high = vpc::text_rows * glyph_height;    // 400

// The console fonts tried in order: the VGA's own shapes first.
extern const char* const console_font_paths[];

struct ConsoleFont {
  // Sixteen rows per character code, the top row first, the leftmost pixel in the high bit.
  uint8_t rows[256][glyph_height] = {};
};

// Reads a PSF1 font with 8 x 16 glyphs. Where it has a Unicode table, characters 20h to 7Eh
// take the glyphs it gives for those ASCII characters (the end screen is plain ASCII) and the
// rest keep the font's own order, which for the VGA fonts is code page 437. False with a reason.
bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error);

// Tries console_font_paths in order; the reasons of every failure joined in error.
bool load_any_console_font(ConsoleFont& font, std::string& error);

// The screen as 640 x 400 pixels of 0xRRGGBB: each cell's character in its foreground colour on
// its background (attribute bits 0-3 and 4-6; bit 7, blinking, is left steady), the colours taken
// from the DAC through the text mode's colour mapping; the cursor, when shown, as the VGA's
// underline in the two rows near the bottom of its cell.
void draw_text_screen(const vpc::Machine& pc, const ConsoleFont& font, bool cursor_shown,
                      uint32_t* pixels);

}  // namespace sdl_host
