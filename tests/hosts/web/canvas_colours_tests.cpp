// The canvas's colours as the page reads them from the module's memory: R, G, B, then an opaque
// alpha, each the DAC's component widened as every other host widens it. The browser tests see
// the intro's own palette; this sees every six-bit value in every component.

#include "hosts/web/canvas_colours.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

TEST(CanvasColours, AreRedGreenBlueAlphaBytesOfEveryValue) {
  uint8_t dac[vpc::dac_bytes];
  for (uint32_t entry = 0; entry < 256; ++entry) {
    dac[3 * entry] = static_cast<uint8_t>(entry % 64);
    dac[3 * entry + 1] = static_cast<uint8_t>((entry + 21) % 64);
    dac[3 * entry + 2] = static_cast<uint8_t>(63 - entry % 64);
  }
  uint32_t rgba[256];
  web::dac_to_canvas(dac, rgba);
  // The canvas reads bytes; wasm32 stores words low byte first, as this test's machine does.
  static_assert(std::endian::native == std::endian::little);
  for (uint32_t entry = 0; entry < 256; ++entry) {
    uint8_t bytes[4];
    std::memcpy(bytes, &rgba[entry], 4);
    for (int component = 0; component < 3; ++component) {
      EXPECT_EQ(bytes[component], vpc::widen_six_bits(dac[3 * entry + component]))
          << "entry " << entry << " component " << component;
    }
    EXPECT_EQ(bytes[3], 255) << "entry " << entry;
  }
}

}  // namespace
