#include "core/scroller/scroller.h"

#include <gtest/gtest.h>

#include <cstring>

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
};

// After call t, row 90 + r, column x shows strip column 2t - 320 + x (background before the start).
TEST_F(ScrollerTest, BandShowsTheStripTwoPixelsFurtherEachCall) {
  for (uint32_t t : {1u, 24u, 25u, 26u, 160u, 161u, 162u, 500u, 936u, 937u, 938u, 1872u, 1873u,
                     2500u}) {
    step_to(t);
    SCOPED_TRACE(t);
    for (uint16_t r = 0; r < 9; ++r) {
      for (uint16_t x = 0; x < 320; ++x) {
        int64_t column = 2 * int64_t{t} - 320 + x;
        uint8_t expected = column < 0 ? 0 : strip(r, static_cast<uint32_t>(column));
        ASSERT_EQ(pixel(x, 90 + r), expected) << "row " << 90 + r << ", column " << x;
      }
    }
    for (uint16_t x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 99), 0) << "row 99 column " << x;
  }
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

TEST(ScrollText, HasTheBoardsRunsInPlace) {
  EXPECT_EQ(std::strlen(scroll_text), 234u);
  struct Run {
    uint16_t position;
    const char* text;
  };
  for (Run run : {Run{0, "      k o r v e l    bbs   sysop - malbrun.dorwanex   speed - 33.6  "},
                  Run{68, "whq - tavri omel  hq - vrx.polmira.sundervik  "},
                  Run{114, "dist - dorwanex.kqo.hollen brestads.wendlemorrow           "},
                  Run{173, "- call now - "}, Run{198, "... . .  .    .   .                 "}}) {
    EXPECT_EQ(std::string(scroll_text + run.position, std::strlen(run.text)), run.text);
  }
  for (uint16_t i = 186; i < 198; ++i) {
    char c = scroll_text[i];
    EXPECT_TRUE((c >= '0' && c <= '9') || c == '-') << "phone number at " << i;
  }
  for (uint16_t i = 0; i < 234; ++i) {
    EXPECT_NE(std::memchr(charset, scroll_text[i], glyph_count), nullptr) << "position " << i;
  }
}

}  // namespace
