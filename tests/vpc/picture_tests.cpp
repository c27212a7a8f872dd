#include "vpc/picture.h"

#include <gtest/gtest.h>

#include "core/platform/platform.h"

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

}  // namespace
