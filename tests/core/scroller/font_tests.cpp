#include "core/scroller/font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/helpers/glyph_style.h"

namespace {

uint8_t at(uint16_t glyph, uint16_t row, uint16_t column) {
  return font_image[row * 320 + glyph * 8 + column];
}

std::string glyph_rows(uint16_t glyph) {
  std::string rows;
  for (uint16_t row = 0; row < 9; ++row) {
    for (uint16_t column = 0; column < 8; ++column) rows += char('0' + at(glyph, row, column));
    rows += '/';
  }
  return rows;
}

TEST(Font, KeepsTheGlyphsThatWereGiven) {
  EXPECT_EQ(glyph_rows(0),
            "02222200/22000220/22000220/22233220/22300230/22300230/22300230/22300230/33300330/");
  EXPECT_EQ(glyph_rows(30),
            "02200022/02300023/02300023/02222223/00000023/00000023/00000023/00000023/00000023/");
  EXPECT_EQ(glyph_rows(36),
            "00000000/00000000/00000000/00222200/00333300/00000000/00000000/00000000/00000000/");
  EXPECT_EQ(glyph_rows(37),
            "00000000/00000000/00000000/00000000/00000000/00000000/00023000/00023000/00000000/");
  EXPECT_EQ(glyph_rows(38),
            "00000000/00000000/00000000/00000000/00000000/00000000/00000000/00000000/00000000/");
}

// Letters keep their last column free, digits their first, and both fill all nine rows.
TEST(Font, LettersAndDigitsKeepTheirSpacingAndHeight) {
  for (uint16_t glyph = 0; glyph < 36; ++glyph) {
    SCOPED_TRACE(charset[glyph]);
    uint16_t blank_column = glyph < 26 ? 7 : 0;
    for (uint16_t row = 0; row < 9; ++row) {
      EXPECT_EQ(at(glyph, row, blank_column), 0);
      bool used = false;
      for (uint16_t column = 0; column < 8; ++column) used |= at(glyph, row, column) != 0;
      EXPECT_TRUE(used) << "row " << row << " is empty";
    }
  }
}

// The shade lies on the lower and right edges of the strokes.
TEST(Font, ShadeLiesBelowAndRightOfTheFace) {
  std::vector<GlyphPicture> glyphs = font_pictures();
  expect_shade_below_and_right(glyphs);
  for (const GlyphPicture& glyph : glyphs) expect_shade_touches_face(glyph);
}

TEST(Font, GlyphsAreAllDifferent) {
  std::set<std::string> seen;
  for (uint16_t glyph = 0; glyph < glyph_count; ++glyph) {
    EXPECT_TRUE(seen.insert(glyph_rows(glyph)).second) << charset[glyph];
  }
}

}  // namespace
