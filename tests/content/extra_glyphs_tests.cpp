#include "content/extra_glyph_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/scroller/font.h"
#include "tests/helpers/glyph_style.h"

namespace {

std::vector<GlyphPicture> extra_pictures() {
  std::vector<GlyphPicture> glyphs;
  for (const GlyphArt& art : extra_glyph_art) glyphs.push_back(picture_of(art));
  return glyphs;
}

TEST(ExtraGlyphs, AreDrawnInTheFontsPixelsAndSize) {
  for (const GlyphArt& art : extra_glyph_art) {
    SCOPED_TRACE(art.character);
    bool face = false;
    for (const char* row : art.rows) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::strlen(row), glyph_width) << row;
      EXPECT_EQ(std::strspn(row, ".#+"), std::strlen(row)) << row;
      face |= std::strchr(row, '#') != nullptr;
    }
    EXPECT_TRUE(face) << "a glyph with no face draws nothing";
  }
}

// The last column stays blank as the letters' does, so that a glyph never touches the next one.
TEST(ExtraGlyphs, LeaveTheirLastColumnBlank) {
  for (const GlyphPicture& glyph : extra_pictures()) {
    for (uint16_t row = 0; row < font_height; ++row) {
      EXPECT_EQ(glyph.rows[row][7], '.') << "'" << glyph.character << "' row " << row;
    }
  }
}

// An extra glyph for a character the font draws, or for a capital (which draws its small letter),
// would never be reached or would change the intro's own text; one drawn twice is ambiguous.
TEST(ExtraGlyphs, AreForPrintableCharactersTheFontLacks) {
  const std::string font_characters(charset, glyph_count);
  std::map<char, int> drawn;
  for (const GlyphArt& art : extra_glyph_art) {
    char c = art.character;
    EXPECT_TRUE(c > ' ' && c <= '~') << int(c);
    EXPECT_FALSE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c;
    EXPECT_EQ(font_characters.find(c), std::string::npos) << c;
    EXPECT_EQ(++drawn[c], 1) << c;
  }
}

TEST(ExtraGlyphs, DrawWhatAddressesAndScrollTextsNeed) {
  const std::string needed = ":/!?@,'()+=#&_;\"*%<>[]$\\";
  for (char c : needed) {
    bool found = false;
    for (const GlyphArt& art : extra_glyph_art) found |= art.character == c;
    EXPECT_TRUE(found) << c;
  }
}

TEST(ExtraGlyphs, DifferFromEachOtherAndFromTheFont) {
  std::map<std::string, char> seen;
  for (const GlyphPicture& glyph : font_pictures()) seen.emplace(glyph.joined(), glyph.character);
  for (const GlyphPicture& glyph : extra_pictures()) {
    auto [at, fresh] = seen.emplace(glyph.joined(), glyph.character);
    EXPECT_TRUE(fresh) << "'" << glyph.character << "' looks like '" << at->second << "'";
  }
}

// Shaded as the font is, glyph by glyph and over the whole font a board's intro draws with them.
TEST(ExtraGlyphs, ShadeLiesBelowAndRightOfTheFace) {
  std::vector<GlyphPicture> glyphs = font_pictures();
  for (const GlyphPicture& glyph : extra_pictures()) {
    expect_shade_touches_face(glyph);
    glyphs.push_back(glyph);
  }
  expect_shade_below_and_right(glyphs);
}

}  // namespace
