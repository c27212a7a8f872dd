/*
 * Builds a 256-colour table from the DAC's 768 bytes first, so the widening is done once per
 * palette entry and each pixel costs one lookup.
 */
#include "hosts/window/dac_colours.h"

#include "vpc/virtual_pc.h"

namespace window {

void indices_to_rgb(const uint8_t* indices, uint32_t count, const uint8_t* dac, uint32_t* rgb) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = dac + 3 * i;
    colours[i] = uint32_t{vpc::widen_six_bits(c[0])} << 16 |
                 uint32_t{vpc::widen_six_bits(c[1])} << 8 | vpc::widen_six_bits(c[2]);
  }
  for (uint32_t i = 0; i < count; ++i) rgb[i] = colours[indices[i]];
}

}  // namespace window
