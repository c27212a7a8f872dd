#include "vpc/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/platform/platform.h"
#include "support/text_screen.h"

namespace {

// Every six-bit value in every component: the top bits repeat into the bottom ones, so black stays
// 0, full stays 255 and each step of the DAC is an even step on the screen.
TEST(DacToRgb, WidensEverySixBitValueInEachComponent) {
  uint8_t dac[vpc::dac_bytes] = {};
  for (uint32_t entry = 0; entry < 64; ++entry) {
    dac[3 * entry] = static_cast<uint8_t>(entry);
    dac[3 * entry + 1] = static_cast<uint8_t>(63 - entry);
    dac[3 * entry + 2] = static_cast<uint8_t>(entry | 0xC0);  // bits above six mean nothing
  }
  uint32_t rgb[256];
  vpc::dac_to_rgb(dac, rgb);
  for (uint32_t v = 0; v < 64; ++v) {
    const uint32_t wide = (v << 2) | (v >> 4);
    const uint32_t wide_inverse = ((63 - v) << 2) | ((63 - v) >> 4);
    EXPECT_EQ(rgb[v], wide << 16 | wide_inverse << 8 | wide) << "value " << v;
  }
  EXPECT_EQ(rgb[0] >> 16, 0u);
  EXPECT_EQ(rgb[63] >> 16, 255u);
}

TEST(TakePicture, CopiesTheFrameBufferAndTheDacAsTheyStand) {
  vpc::power_on();
  set_graphics_mode();
  graphics_write(0, 7);
  graphics_write(vpc::screen_bytes - 1, 9);
  const uint8_t entry[] = {1, 2, 3};
  load_palette_block(255, 1, entry);
  static vpc::Picture picture;
  vpc::take_picture(picture);
  EXPECT_EQ(picture.indices[0], 7);
  EXPECT_EQ(picture.indices[vpc::screen_bytes - 1], 9);
  EXPECT_EQ(picture.dac[765], 1);
  EXPECT_EQ(picture.dac[767], 3);
  const vpc::PictureView view = vpc::view_of(picture);
  EXPECT_EQ(view.width * view.height, vpc::screen_bytes);
  EXPECT_EQ(view.indices, picture.indices);
}

// The end screen as a screen shows it: yellow on blue and light grey on black, in the colours of
// a VGA's text mode, the cursor the BIOS's underline on scan lines 13 and 14.
TEST(DacToRgb, TheEndScreenInTheTextModesColours) {
  using support::pixels_high;
  using support::pixels_wide;
  vpc::power_on();  // text mode: the standard colours in the DAC
  support::ConsoleFont font;
  for (int y = 0; y < 16; ++y) font.glyphs['X' * support::glyph_height + y] = 0xF0;  // left half
  vpc::machine.text[2][5] = {'X', 0x1E};
  vpc::machine.text[24][79] = {'X', 0x07};
  vpc::machine.cursor_row = 10;
  vpc::machine.cursor_column = 0;
  std::vector<uint8_t> indices(pixels_wide * pixels_high);
  uint32_t rgb[256];
  auto pixel = [&](int x, int y) { return rgb[indices[y * pixels_wide + x]]; };
  support::draw_text_screen(vpc::machine, font, false, indices.data());
  vpc::dac_to_rgb(vpc::machine.dac, rgb);
  EXPECT_EQ(pixel(5 * 8 + 0, 2 * 16 + 0), 0xFFFF55u);  // ink
  EXPECT_EQ(pixel(5 * 8 + 3, 2 * 16 + 15), 0xFFFF55u);
  EXPECT_EQ(pixel(5 * 8 + 4, 2 * 16 + 7), 0x0000AAu);  // paper
  EXPECT_EQ(pixel(79 * 8 + 1, 24 * 16 + 9), 0xAAAAAAu);
  EXPECT_EQ(pixel(79 * 8 + 7, 24 * 16 + 9), 0x000000u);
  EXPECT_EQ(pixel(0, 10 * 16 + 13), 0x000000u);  // cursor hidden

  support::draw_text_screen(vpc::machine, font, true, indices.data());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pixel(x, 10 * 16 + y), (y == 13 || y == 14) ? 0xAAAAAAu : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel(8, 10 * 16 + 13), 0u);
}

}  // namespace
