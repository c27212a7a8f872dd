#include "core/scroller/scroller.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/intro/intro_table.h"
#include "core/scroller/font.h"
#include "tests/helpers/fresh_graphics.h"

namespace {

uint8_t pixel(uint16_t column, uint16_t row) {
  return vpc::machine.graphics_memory[row * 320 + column];
}

// The text laid out end to end as a strip 9 rows high, one 8-pixel cell per character, repeating
// after the 234th.
uint8_t strip(uint16_t row, uint32_t column) {
  char character = scroll_text[(column / 8) % scroll_text_length];
  const char* found = static_cast<const char*>(std::memchr(charset, character, glyph_count));
  uint32_t glyph = static_cast<uint32_t>(found - charset);
  return font_image[row * 320 + glyph * 8 + column % 8];
}

class ScrollerTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh_graphics_screen();
    scroll_position = 0;
    column_steps_left = 0;
  }
  uint32_t calls = 0;
  void step_to(uint32_t call) {
    while (calls < call) {
      scroll_step();
      ++calls;
    }
  }
  // After call t, row 90 + r, column x shows strip column 2t - 320 + x (background before the
  // start), for the strip strip_at(r, column) lays out; row 99 stays background.
  template <typename Strip>
  void step_and_expect_band(std::initializer_list<uint32_t> ts, const Strip& strip_at) {
    for (uint32_t t : ts) {
      step_to(t);
      SCOPED_TRACE(t);
      for (uint16_t r = 0; r < 9; ++r) {
        for (uint16_t x = 0; x < 320; ++x) {
          int64_t column = 2 * int64_t{t} - 320 + x;
          uint8_t expected = column < 0 ? 0 : strip_at(r, static_cast<uint32_t>(column));
          ASSERT_EQ(pixel(x, 90 + r), expected) << "row " << 90 + r << ", column " << x;
        }
      }
      for (uint16_t x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 99), 0) << "row 99 column " << x;
    }
  }
};

TEST_F(ScrollerTest, BandShowsTheStripTwoPixelsFurtherEachCall) {
  step_and_expect_band(
      {1u, 24u, 25u, 26u, 160u, 161u, 162u, 500u, 936u, 937u, 938u, 1872u, 1873u, 2500u}, strip);
}

TEST_F(ScrollerTest, NameAppearsAtTheRightEdgeOnCall25) {
  step_to(24);
  for (uint16_t r = 90; r < 100; ++r) {
    for (uint16_t x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, r), 0);
  }
  step_to(25);
  const uint16_t k = 10;  // glyph of 'k'
  for (uint16_t r = 0; r < 9; ++r) {
    EXPECT_EQ(pixel(318, 90 + r), font_image[r * 320 + k * 8]);
    EXPECT_EQ(pixel(319, 90 + r), font_image[r * 320 + k * 8 + 1]);
  }
}

TEST_F(ScrollerTest, TerminatingZeroCostsNoFrame) {
  step_to(936);
  EXPECT_EQ(scroll_position, 234);
  EXPECT_EQ(column_steps_left, 0);
  step_to(937);
  EXPECT_EQ(scroll_position, 1) << "the first character was taken in the same call";
  EXPECT_EQ(glyph_column, 38 * 8 + 2) << "a space, first pair fed";
  EXPECT_EQ(column_steps_left, 3);
}

TEST_F(ScrollerTest, RowBelowTheBandIsReadButNeverWritten) {
  // Marked feed bytes show that the move pulls row 100 into row 99 and leaves row 100 alone.
  vpc::machine.graphics_memory[32000] = 9;
  vpc::machine.graphics_memory[32001] = 10;
  step_to(1);
  EXPECT_EQ(pixel(318, 99), 9);
  EXPECT_EQ(pixel(319, 99), 10);
  EXPECT_EQ(pixel(0, 100), 9);
  EXPECT_EQ(pixel(1, 100), 10);
  for (uint16_t x = 2; x < 320; ++x) EXPECT_EQ(pixel(x, 100), 0);
  for (uint32_t i = 0; i < 28800; ++i) ASSERT_EQ(vpc::machine.graphics_memory[i], 0);
}

// A board's own text and font: 41 glyphs, so a strip wider than the screen's row, and a text of 37
// characters, one of them a glyph beyond the 39th and one a byte above 7Fh.
class BoardScrollerTest : public ScrollerTest {
 protected:
  static constexpr uint16_t glyphs = 41;
  static constexpr uint16_t width = glyphs * 8;  // 328
  char board_charset[glyphs];
  uint8_t board_font[width * 9];
  const char* board_text = "Hi: \xe9t\xe9 at bbs.example.org!!  \x81      ";
  IntroTable saved = intro_table;

  void SetUp() override {
    ScrollerTest::SetUp();
    for (uint16_t g = 0; g < glyphs; ++g) {
      board_charset[g] = g < 39 ? charset[g] : "!\xe9"[g - 39];
    }
    // In place of letters the text does not use.
    board_charset[2] = 'H';
    board_charset[3] = ':';
    board_charset[5] = '\x81';
    // Every pixel its own mix of the three values, so a wrong glyph or column shows.
    for (uint32_t i = 0; i < sizeof board_font; ++i) board_font[i] = "\0\2\3"[(i * 7 + i / 5) % 3];
    intro_table.charset = board_charset;
    intro_table.glyph_count = glyphs;
    intro_table.font_image = board_font;
    intro_table.font_width = width;
    intro_table.scroll_text = board_text;
  }
  void TearDown() override { intro_table = saved; }

  uint8_t board_strip(uint16_t row, uint32_t column) const {
    const uint32_t length = std::strlen(board_text);
    char character = board_text[(column / 8) % length];
    const char* found = static_cast<const char*>(std::memchr(board_charset, character, glyphs));
    return board_font[row * width + (found - board_charset) * 8 + column % 8];
  }
};

TEST_F(BoardScrollerTest, AnotherTextAndFontFollowTheSameStripAcrossItsEnd) {
  ASSERT_EQ(std::strlen(board_text), 37u);
  const uint32_t pass = 37 * 4;
  step_and_expect_band(
      {1u, 80u, pass - 1, pass, pass + 1, pass + 2, 160u, 2 * pass, 2 * pass + 1, 5 * pass + 3},
      [&](uint16_t row, uint32_t column) { return board_strip(row, column); });
}

TEST_F(BoardScrollerTest, TheZeroAfterAnotherLengthCostsNoFrame) {
  step_to(37 * 4);
  EXPECT_EQ(scroll_position, 37);
  EXPECT_EQ(column_steps_left, 0);
  step_to(37 * 4 + 1);
  EXPECT_EQ(scroll_position, 1);
  EXPECT_EQ(glyph_column, 2 * 8 + 2) << "'H', glyph 2 here, first pair fed";
  step_to(37 * 4 + 4 * 4 + 1);
  EXPECT_EQ(glyph_column, 40 * 8 + 2) << "the glyph past the screen's width: 0xE9 is glyph 40";
}

// The runs' places and the text's length are checked beside the text; a character the charset
// lacks would still build, and quietly scroll by as a space.
TEST(ScrollText, HasAGlyphForEveryCharacter) {
  for (uint16_t i = 0; i < scroll_text_length; ++i) {
    EXPECT_NE(std::memchr(charset, scroll_text[i], glyph_count), nullptr) << "position " << i;
  }
}

}  // namespace
