#pragma once

// The DAC's colours as the page's canvas takes them: ImageData holds R, G, B, A bytes a pixel,
// and wasm32 is little-endian, so one word a pixel is 0xAABBGGRR, opaque.

#include <cstdint>

#include "vpc/picture.h"

namespace web {

inline void dac_to_canvas(const uint8_t* dac, uint32_t (&rgba)[256]) {
  vpc::dac_to_rgb(dac, rgba);
  for (uint32_t& colour : rgba) {
    colour = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  }
}

}  // namespace web
