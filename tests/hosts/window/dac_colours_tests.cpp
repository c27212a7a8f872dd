#include "hosts/window/dac_colours.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/text_screen.h"

namespace {

using support::pixels_high;
using support::pixels_wide;

uint32_t pixel(const std::vector<uint32_t>& p, int x, int y) {
  return p[y * pixels_wide + x];
}

// The end screen as the window shows it: yellow on blue and light grey on black, in the colours
// of a VGA's text mode.
TEST(EndScreenColours, EachCellByItsAttribute) {
  vpc::power_on();  // text mode: the standard colours in the DAC
  support::ConsoleFont font;
  for (int y = 0; y < 16; ++y) font.glyphs['X' * support::glyph_height + y] = 0xF0;  // left half
  vpc::machine.text[2][5] = {'X', 0x1E};
  vpc::machine.text[24][79] = {'X', 0x07};
  vpc::machine.cursor_row = 10;
  vpc::machine.cursor_column = 0;
  std::vector<uint8_t> indices(pixels_wide * pixels_high);
  std::vector<uint32_t> p(pixels_wide * pixels_high);
  auto draw = [&](bool cursor) {
    support::draw_text_screen(vpc::machine, font, cursor, indices.data());
    window::indices_to_rgb(indices.data(), pixels_wide * pixels_high, vpc::machine.dac, p.data());
  };
  draw(false);
  EXPECT_EQ(pixel(p, 5 * 8 + 0, 2 * 16 + 0), 0xFFFF55u);  // ink
  EXPECT_EQ(pixel(p, 5 * 8 + 3, 2 * 16 + 15), 0xFFFF55u);
  EXPECT_EQ(pixel(p, 5 * 8 + 4, 2 * 16 + 7), 0x0000AAu);  // paper
  EXPECT_EQ(pixel(p, 79 * 8 + 1, 24 * 16 + 9), 0xAAAAAAu);
  EXPECT_EQ(pixel(p, 79 * 8 + 7, 24 * 16 + 9), 0x000000u);
  EXPECT_EQ(pixel(p, 0, 10 * 16 + 13), 0x000000u);  // cursor hidden

  // The cursor: the underline of the BIOS's colour text mode, scan lines 13 and 14.
  draw(true);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pixel(p, x, 10 * 16 + y), (y == 13 || y == 14) ? 0xAAAAAAu : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel(p, 8, 10 * 16 + 13), 0u);
}

// Only the low six bits of a DAC component count, widened by repeating the top two.
TEST(IndicesToRgb, WidensSixBitsAsTheDacDoes) {
  uint8_t dac[256 * 3] = {};
  const uint8_t components[][3] = {{0x3F, 0x00, 0x20}, {0x7F, 0xC1, 0x15}};
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 3; ++c) dac[3 * (200 + i) + c] = components[i][c];
  }
  const uint8_t indices[] = {200, 201, 0};
  uint32_t rgb[3];
  window::indices_to_rgb(indices, 3, dac, rgb);
  EXPECT_EQ(rgb[0], 0xFF0082u);
  EXPECT_EQ(rgb[1], 0xFF0455u);
  EXPECT_EQ(rgb[2], 0x000000u);
}

}  // namespace
