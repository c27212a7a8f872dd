// The area filter against the same average worked out in floating point, at the sizes the text
// screen is drawn at: halved, to a 4:3 GIF, shrunk one way and grown the other.

#include "support/area_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tests/helpers/area_average.h"

namespace support {
namespace {

TEST(AreaFilter, IsTheAverageInLinearLightWithinOneLevel) {
  struct Case {
    int in_width, in_height, out_width, out_height;
  };
  for (Case c : {Case{640, 400, 320, 200}, Case{640, 400, 320, 240}, Case{640, 400, 560, 420},
                 Case{64, 40, 13, 7}, Case{17, 9, 17, 9}}) {
    std::mt19937 random(static_cast<uint32_t>(c.out_width * 1000 + c.out_height));
    std::vector<uint32_t> in(static_cast<std::size_t>(c.in_width) * c.in_height);
    std::vector<uint8_t> in_rgb(in.size() * 3);
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Mostly black and light grey, as text is, with some of every colour.
      const uint32_t pick = random() % 4;
      const uint32_t pixel = pick == 0 ? 0 : pick == 1 ? 0xAAAAAA : random() & 0xFFFFFF;
      in[i] = pixel | 0xAB000000;  // the top byte is no colour
      in_rgb[3 * i] = static_cast<uint8_t>(pixel);
      in_rgb[3 * i + 1] = static_cast<uint8_t>(pixel >> 8);
      in_rgb[3 * i + 2] = static_cast<uint8_t>(pixel >> 16);
    }
    const int pitch = c.out_width + 3;
    std::vector<uint32_t> out(static_cast<std::size_t>(pitch) * c.out_height, 0xDEADBEEF);
    AreaFilter filter;
    filter.resize(c.in_width, c.in_height, c.out_width, c.out_height);
    filter.scale(in.data(), out.data(), pitch);
    const std::vector<uint8_t> want =
        area_average::scaled(in_rgb, c.in_width, c.in_height, c.out_width, c.out_height);
    for (int y = 0; y < c.out_height; ++y) {
      for (int x = 0; x < c.out_width; ++x) {
        const uint32_t got = out[static_cast<std::size_t>(y) * pitch + x];
        ASSERT_EQ(got >> 24, 0u) << x << "," << y;
        for (int channel = 0; channel < 3; ++channel) {
          const int expected = want[3 * (static_cast<std::size_t>(y) * c.out_width + x) + channel];
          ASSERT_LE(std::abs(static_cast<int>(got >> (8 * channel) & 0xFF) - expected), 1)
              << c.in_width << "x" << c.in_height << " to " << c.out_width << "x" << c.out_height
              << " at " << x << "," << y << " channel " << channel;
        }
      }
      // Nothing written between one row's end and the next row's start.
      EXPECT_EQ(out[static_cast<std::size_t>(y) * pitch + c.out_width], 0xDEADBEEF);
    }
  }
}

// A lit line one pixel high, halved: a dimmer line, never gone, as nearest neighbour would make
// every second one.
TEST(AreaFilter, KeepsALineOnePixelHigh) {
  for (int row = 0; row < 4; ++row) {
    std::vector<uint32_t> in(8 * 8, 0);
    for (int x = 0; x < 8; ++x) in[static_cast<std::size_t>(row) * 8 + x] = 0xAAAAAA;
    std::vector<uint32_t> out(4 * 4);
    AreaFilter filter;
    filter.resize(8, 8, 4, 4);
    filter.scale(in.data(), out.data(), 4);
    const uint32_t half = from_linear(static_cast<uint16_t>(to_linear(0xAA) / 2));
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(out[static_cast<std::size_t>(y) * 4 + 1], y == row / 2 ? half * 0x010101 : 0u)
          << "line " << row << ", output row " << y;
    }
  }
}

}  // namespace
}  // namespace support
