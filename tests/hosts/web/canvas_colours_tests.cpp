// The canvas's colours as the page reads them from the module's memory: R, G, B, then an opaque
// alpha, each the DAC's six bits widened to eight by repeating the top two below them. The
// browser tests see the intro's own palette; this sees every six-bit value in every component.

#include "hosts/web/canvas_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

namespace {

using Bytes = std::array<uint8_t, 4>;

Bytes canvas_bytes(const uint32_t (&rgba)[256], uint32_t entry) {
  // The canvas reads bytes; wasm32 stores words low byte first, as this test's machine does.
  static_assert(std::endian::native == std::endian::little);
  Bytes bytes;
  std::memcpy(bytes.data(), &rgba[entry], 4);
  return bytes;
}

TEST(CanvasColours, AreRedGreenBlueAlphaBytes) {
  struct Case {
    uint8_t red, green, blue;
    Bytes canvas;
  };
  const Case cases[] = {{0, 0, 0, {0, 0, 0, 255}},          {63, 0, 0, {255, 0, 0, 255}},
                        {0, 63, 0, {0, 255, 0, 255}},       {0, 0, 63, {0, 0, 255, 255}},
                        {1, 2, 16, {4, 8, 65, 255}},        {21, 42, 32, {85, 170, 130, 255}},
                        {48, 52, 62, {195, 211, 251, 255}}, {0, 0, 52, {0, 0, 211, 255}}};
  uint8_t dac[vpc::dac_bytes] = {};
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    dac[3 * i] = cases[i].red;
    dac[3 * i + 1] = cases[i].green;
    dac[3 * i + 2] = cases[i].blue;
  }
  uint32_t rgba[256];
  web::dac_to_canvas(dac, rgba);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(canvas_bytes(rgba, i), cases[i].canvas) << "entry " << i;
  }
}

TEST(CanvasColours, KeepEverySixBitValueInItsOwnByte) {
  uint8_t dac[vpc::dac_bytes];
  for (uint32_t entry = 0; entry < 256; ++entry) {
    dac[3 * entry] = static_cast<uint8_t>(entry % 64);
    dac[3 * entry + 1] = static_cast<uint8_t>((entry + 21) % 64);
    dac[3 * entry + 2] = static_cast<uint8_t>(63 - entry % 64);
  }
  uint32_t rgba[256];
  web::dac_to_canvas(dac, rgba);
  for (uint32_t entry = 0; entry < 256; ++entry) {
    Bytes bytes = canvas_bytes(rgba, entry);
    for (int component = 0; component < 3; ++component) {
      // The byte's top six bits are the DAC's, its bottom two the DAC's top two.
      uint8_t six = dac[3 * entry + component];
      EXPECT_EQ(bytes[component] >> 2, six) << "entry " << entry << " component " << component;
      EXPECT_EQ(bytes[component] & 3, six >> 4) << "entry " << entry << " component " << component;
    }
    EXPECT_EQ(bytes[3], 255) << "entry " << entry;
  }
}

}  // namespace
