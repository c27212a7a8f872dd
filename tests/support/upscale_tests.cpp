#include "support/upscale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace support {
namespace {

TEST(NearestSource, IntegerFactorsRepeatEachPixelExactlyThatOften) {
  for (uint32_t factor = 1; factor <= 10; ++factor) {
    for (uint32_t i = 0; i < 320 * factor; ++i) {
      ASSERT_EQ(nearest_source(i, 320, 320 * factor), i / factor) << factor << " " << i;
    }
  }
}

TEST(NearestSource, TwelveRowsForEveryFiveAtScaleTwoAsAFourByThreeImage) {
  // 200 rows to 480: every source row shows 2 or 3 times, in a repeating 2,3,2,3,2 pattern.
  uint32_t count[200] = {};
  for (uint32_t y = 0; y < 480; ++y) ++count[nearest_source(y, 200, 480)];
  const uint32_t pattern[5] = {2, 3, 2, 3, 2};
  for (uint32_t row = 0; row < 200; ++row) EXPECT_EQ(count[row], pattern[row % 5]) << row;
}

TEST(NearestSource, TheTextScreenHalvesIntoAScaleOneFrame) {
  // Each output pixel shows one of the two it covers, always the same one of the pair.
  for (uint32_t x = 0; x < 320; ++x) EXPECT_EQ(nearest_source(x, 640, 320), 2 * x + 1);
}

// Every output pixel the index of the source pixel under its centre, through the rows copied from
// the one above as well as the rows mapped afresh, and past the end of no row.
TEST(Upscaler, EveryPixelIsItsNearestSourcePixel) {
  struct Case {
    uint32_t in_width, in_height, out_width, out_height, stride;
  };
  for (Case c : {Case{320, 200, 1600, 1200, 1600}, Case{320, 200, 640, 400, 640},
                 Case{640, 400, 320, 240, 320}, Case{640, 400, 1600, 1200, 1600},
                 Case{320, 200, 321, 241, 400}, Case{7, 3, 7, 3, 7}}) {
    std::mt19937 random(c.in_width + c.out_height);
    std::vector<uint8_t> in(c.in_width * c.in_height);
    for (uint8_t& index : in) index = static_cast<uint8_t>(random());
    // Past each row's width the stride's padding, which must stay as it was.
    std::vector<uint8_t> out(std::size_t{c.stride} * c.out_height, 0xA5);
    Upscaler(c.in_width, c.in_height, c.out_width, c.out_height)
        .indices(in.data(), out.data(), c.stride);
    for (uint32_t y = 0; y < c.out_height; ++y) {
      const uint32_t row = nearest_source(y, c.in_height, c.out_height);
      for (uint32_t x = 0; x < c.stride; ++x) {
        const uint8_t want = x < c.out_width
                                 ? in[row * c.in_width + nearest_source(x, c.in_width, c.out_width)]
                                 : 0xA5;
        ASSERT_EQ(out[y * c.stride + x], want)
            << c.in_width << "x" << c.in_height << " to " << c.out_width << "x" << c.out_height
            << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace support
