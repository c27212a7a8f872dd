#include "vpc/picture.h"

namespace vpc {

void take_picture(Picture& picture) {
  __builtin_memcpy(picture.indices, machine.graphics_memory, sizeof picture.indices);
  __builtin_memcpy(picture.dac, machine.dac, sizeof picture.dac);
}

void dac_to_rgb(const uint8_t* dac, uint32_t (&rgb)[256]) {
  for (uint32_t entry = 0; entry < 256; ++entry) {
    const uint8_t* c = dac + 3 * entry;
    rgb[entry] = uint32_t{widen_six_bits(c[0])} << 16 | uint32_t{widen_six_bits(c[1])} << 8 |
                 widen_six_bits(c[2]);
  }
}

}  // namespace vpc
