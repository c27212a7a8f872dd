#include "capture/text_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace capture {
namespace {

const TextFont& vga_font() {
  static TextFont font;
  static bool loaded = [] {
    std::string error;
    bool ok = load_text_font(default_text_font_path, font, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  EXPECT_TRUE(loaded);
  return font;
}

const uint8_t* glyph(const TextFont& font, uint8_t code) {
  return font.glyphs.data() + std::size_t{font.glyph_of[code]} * glyph_height;
}

TEST(TextFont, ShowsCodePage437AsTheVgaDid) {
  const TextFont& font = vga_font();
  ASSERT_FALSE(font.glyphs.empty());
  for (uint8_t blank : {uint8_t{0}, uint8_t{' '}, uint8_t{0xff}}) {
    for (uint32_t line = 0; line < glyph_height; ++line) {
      EXPECT_EQ(glyph(font, blank)[line], 0) << int{blank} << " line " << line;
    }
  }
  // Every printable ASCII character but the space has ink, and each its own glyph.
  for (int code = '!'; code <= '~'; ++code) {
    int ink = 0;
    for (uint32_t line = 0; line < glyph_height; ++line) ink += glyph(font, code)[line] != 0;
    EXPECT_GT(ink, 0) << static_cast<char>(code);
    for (int other = '!'; other < code; ++other)
      EXPECT_NE(font.glyph_of[code], font.glyph_of[other]);
  }
  // Box drawing: the full block 0xDB fills the cell, the line 0xC4 crosses it.
  for (uint32_t line = 0; line < glyph_height; ++line) EXPECT_EQ(glyph(font, 0xdb)[line], 0xff);
  int full_rows = 0;
  for (uint32_t line = 0; line < glyph_height; ++line) full_rows += glyph(font, 0xc4)[line] == 0xff;
  EXPECT_GE(full_rows, 1);
}

TEST(TextFont, AMissingFontSaysWhichPackageHasIt) {
  TextFont font;
  std::string error;
  EXPECT_FALSE(load_text_font("/nonexistent/font.psf.gz", font, error));
  EXPECT_NE(error.find("console-setup-linux"), std::string::npos) << error;
}

TEST(TextScreen, CursorBlinksSixteenFramesOnSixteenOff) {
  struct Case {
    uint32_t frame;
    bool shown;
  };
  for (Case c : {Case{0, true}, Case{15, true}, Case{16, false}, Case{31, false}, Case{32, true},
                 Case{209, false}}) {
    EXPECT_EQ(cursor_shown(c.frame), c.shown) << c.frame;
  }
}

TEST(TextScreen, EachCellInItsColoursAndTheCursorUnderlinesItsCell) {
  vpc::power_on();
  vpc::TextCell cells[vpc::text_rows][vpc::text_columns];
  for (auto& row : cells) {
    for (auto& cell : row) cell = {' ', 0x07};
  }
  cells[3][5] = {0xdb, 0x1e};  // a full block, yellow on blue
  cells[4][6] = {' ', 0xc0};   // blinking, on red: the blink bit is not a bright background
  std::vector<uint8_t> out(640 * 400);
  for (bool cursor : {true, false}) {
    draw_text_screen(vga_font(), cells, 10, 79, cursor, out.data());
    auto at = [&](uint32_t x, uint32_t y) { return out[y * 640 + x]; };
    for (uint32_t y = 48; y < 64; ++y) {
      for (uint32_t x = 40; x < 48; ++x) ASSERT_EQ(at(x, y), vpc::text_colour_entry(14));
    }
    EXPECT_EQ(at(48, 70), vpc::text_colour_entry(4));
    EXPECT_EQ(at(0, 0), vpc::text_colour_entry(0));
    for (uint32_t line = 0; line < 16; ++line) {
      const bool underline = cursor && (line == 13 || line == 14);
      EXPECT_EQ(at(79 * 8 + 3, 10 * 16 + line), vpc::text_colour_entry(underline ? 7 : 0))
          << cursor << " line " << line;
    }
  }
}

}  // namespace
}  // namespace capture
