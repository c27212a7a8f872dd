// The video's bgr0 pixels against the one DAC conversion every host shares, byte by byte in the
// order FFmpeg reads them.

#include "hosts/capture/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace capture {
namespace {

TEST(Bgr0, EveryPixelIsItsSourceColourAsBlueGreenRedZero) {
  // Each component takes all 64 values, each out of step with the others, so that a swapped
  // component or a wrong widening shows; the top two bits are not the DAC's.
  uint8_t dac[vpc::dac_bytes];
  for (uint32_t entry = 0; entry < 256; ++entry) {
    dac[3 * entry] = static_cast<uint8_t>(entry % 64);
    dac[3 * entry + 1] = static_cast<uint8_t>((entry + 21) % 64 | 0x40);
    dac[3 * entry + 2] = static_cast<uint8_t>((63 - entry % 64) | (entry & 0xC0));
  }
  uint32_t rgb[256];
  vpc::dac_to_rgb(dac, rgb);

  struct Case {
    uint32_t in_width, in_height, out_width, out_height, stride;
  };
  for (Case c : {Case{320, 200, 320, 200, 1280}, Case{320, 200, 640, 400, 2560},
                 Case{640, 400, 640, 400, 2560}, Case{640, 400, 320, 200, 1280},
                 Case{320, 200, 320, 240, 1300}}) {
    std::mt19937 random(c.in_width * c.out_height);
    std::vector<uint8_t> indices(c.in_width * c.in_height);
    for (uint8_t& index : indices) index = static_cast<uint8_t>(random());
    std::vector<uint8_t> out(std::size_t{c.stride} * c.out_height);
    const support::Upscaler upscaler(c.in_width, c.in_height, c.out_width, c.out_height);
    bgr0(upscaler, {c.in_width, c.in_height, indices.data(), dac}, out.data(), c.stride);
    for (uint32_t y = 0; y < c.out_height; ++y) {
      const uint32_t row = support::nearest_source(y, c.in_height, c.out_height);
      for (uint32_t x = 0; x < c.out_width; ++x) {
        const uint32_t column = support::nearest_source(x, c.in_width, c.out_width);
        const uint32_t colour = rgb[indices[row * c.in_width + column]];
        const uint8_t* pixel = out.data() + std::size_t{y} * c.stride + 4 * x;
        const uint8_t want[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                 static_cast<uint8_t>(colour >> 16), 0};
        for (int byte = 0; byte < 4; ++byte) {
          ASSERT_EQ(pixel[byte], want[byte])
              << c.in_width << "x" << c.in_height << " to " << c.out_width << "x" << c.out_height
              << " at " << x << "," << y << " byte " << byte;
        }
      }
    }
  }
}

// The end screen has its own upscaler; everything else is the graphics picture.
TEST(Frame, TakesTheUpscalerForThePicturesSize) {
  Frame frame(image_geometry(1));
  std::vector<uint8_t> indices(640 * 400);
  indices[1] = 9;  // under the centre of the first output pixel when halving 640 across
  uint8_t dac[vpc::dac_bytes] = {};
  for (vpc::PictureView picture : {vpc::PictureView{320, 200, indices.data(), dac},
                                   vpc::PictureView{640, 400, indices.data(), dac}}) {
    const support::Upscaler& upscaler = frame.upscaler_for(picture);
    EXPECT_EQ(upscaler.in_width(), picture.width);
    std::vector<uint8_t> out(320 * 240);
    upscaler.indices(picture.indices, out.data(), 320);
    EXPECT_EQ(out[0], picture.width == 640 ? 9 : 0) << picture.width;
  }
}

}  // namespace
}  // namespace capture
