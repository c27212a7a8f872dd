#pragma once

// The 80 x 25 text screen as a VGA shows it in mode 03h, drawn with an 8 x 16 Linux console font:
// Debian's console-setup-linux has the VGA's own character shapes. The picture is 640 x 400
// palette indices into the DAC, so that a host scales it and keeps its colours exactly as it does
// a graphics-mode picture. The window and the recordings both draw their end screen with it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vpc/virtual_pc.h"

namespace support {

constexpr uint32_t glyph_width = 8;
constexpr uint32_t glyph_height = 16;
constexpr uint32_t pixels_wide = vpc::text_columns * glyph_width;  // 640
constexpr uint32_t pixels_high = vpc::text_rows * glyph_height;    // 400

// The VGA turns the cursor on and off every 16 frames, shown first.
constexpr uint64_t cursor_blink_frames = 16;
constexpr bool cursor_shown(uint64_t frame) {
  return frame / cursor_blink_frames % 2 == 0;
}
// The first frame after `frame` where the cursor turns on or off.
constexpr uint64_t next_cursor_change(uint64_t frame) {
  return (frame / cursor_blink_frames + 1) * cursor_blink_frames;
}
// Characters with attribute bit 7 blink (while the blink bit is set) at half the cursor's rate,
// from the same counter: shown first, so they only change where the cursor does too.
constexpr uint64_t character_blink_frames = 2 * cursor_blink_frames;
constexpr bool blinking_shown(uint64_t frame) {
  return frame / character_blink_frames % 2 == 0;
}

// The console fonts tried in order, the VGA's own shapes first; null at the end.
extern const char* const console_font_paths[];

struct ConsoleFont {
  // 256 blank glyphs, each character code showing its own.
  ConsoleFont();
  // Sixteen rows a glyph, the top row first, the leftmost pixel in the high bit.
  std::vector<uint8_t> glyphs;
  uint32_t glyph_of[256];  // the glyph that shows each code page 437 character
  // Whether that glyph is the character's own, not missing or shared with another character of
  // code page 437 (as where a font draws the double box lines with the single ones).
  bool own[256];
  const uint8_t* rows(uint8_t code) const { return glyphs.data() + glyph_of[code] * glyph_height; }
};

// Reads a PSF 1 or 2 font of 8 x 16 glyphs, gzipped or not. Where it has a Unicode table, each
// character code takes the glyph the table gives for its code page 437 character; where there is
// none, or the table lacks it, the font's own order, which for the VGA fonts is code page 437.
// Code 0 shows as the space. False with a reason.
bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error);
// The same from a font's bytes, unpacked; name is the file's, for the reasons.
bool read_console_font(const std::string& name, const std::vector<uint8_t>& data, ConsoleFont& font,
                       std::string& error);

// Loads font number `which` of a list into font; false with a reason.
using ConsoleFontLoader =
    std::function<bool(std::size_t which, ConsoleFont& font, std::string& error)>;
// The first of count fonts that loads, with the characters it has no glyph of its own for taken
// from the later ones that do; else false with every reason, joined by "; ".
bool load_first_console_font(std::size_t count, const ConsoleFontLoader& load, ConsoleFont& font,
                             std::string& error);
// Gives font, for each character it has no glyph of its own for, other's, if that is its own.
void take_missing_glyphs(ConsoleFont& font, const ConsoleFont& other);

// The font KORVEL_TEXT_FONT names if it is set, else the first of console_font_paths that
// loads, with the characters it has no glyph of its own for taken from the later ones that do
// (the first lacks the half blocks and the double box lines ANSI art is drawn with); the reasons
// of every failure joined in error, with where to get one.
bool load_any_console_font(ConsoleFont& font, std::string& error);

// Writes pixels_wide x pixels_high indices: each cell's character in its foreground colour on its
// background (attribute bits 0-3 and 4-6) through the text mode's colour mapping. Bit 7 blinks
// the character, which is all background while blinking characters are not shown; with the
// blink bit cleared it is the background's bright half instead. The cursor, when shown, is the
// BIOS's underline for 16-line characters, scan lines 13 and 14 of its cell in the cell's
// foreground colour.
void draw_text_screen(const vpc::Machine& pc, const ConsoleFont& font, bool cursor_visible,
                      uint8_t* out, bool blinking_visible = true);

// The character code page 437, the VGA's character set, shows for a code.
char32_t code_page_437(uint8_t code);
// The same table read the other way: the code that shows c, false where code page 437 has none.
// The space is 20h (code 0 shows as one too).
bool code_page_437_code(char32_t c, uint8_t& code);

// A character that shows nothing: the space, NUL and 255, code page 437's no-break space.
constexpr bool blank_character(uint8_t code) {
  return code == ' ' || code == 0 || code == 0xFF;
}

// The rows a copy of the screen as text holds: from the first row with a cell that is not blank
// to the last row anything was printed on, each as far as its last cell that is not blank, as
// blank(cell) says. Calls row(row, length) for each.
template <typename Blank, typename Row>
void for_each_shown_row(const vpc::Machine& pc, const Blank& blank, const Row& row) {
  auto length_of = [&](uint32_t r) {
    uint32_t length = vpc::text_columns;
    while (length > 0 && blank(pc.text[r][length - 1])) --length;
    return length;
  };
  uint32_t first = 0;
  while (first < vpc::text_rows && length_of(first) == 0) ++first;
  for (uint32_t r = first; r < pc.printed_rows; ++r) row(r, length_of(r));
}

// What the text screen shows, as text for a person's terminal or a file: one line per screen row
// from the first row with anything on it to the last row anything was printed on, each without
// its trailing blanks, ended by a newline, in UTF-8. For the end screen that is rows 2 to 17.
// Colours and the cursor are left out; NUL shows as a space.
std::string screen_as_text(const vpc::Machine& pc);

}  // namespace support
