#include "core/palette/palette.h"

#include "core/platform/platform.h"

// Index 0 is the background, 2 and 3 the font's face and shade, 5 to 21 the stars by depth: 21 is
// black for the frame a star is born in, 20 down to 6 a grey ramp brightening by 3 as a star comes
// nearer, 5 black again for depths the built-in seeds never reach. 1, 4 and 22 are on no pixel.
const uint8_t start_palette[start_palette_bytes] = {
    0,  0,  0,   // 0
    0,  0,  0,   // 1
    0,  0,  52,  // 2
    0,  0,  39,  // 3
    0,  0,  26,  // 4
    0,  0,  0,   // 5
    45, 45, 45,  // 6
    42, 42, 42,  // 7
    39, 39, 39,  // 8
    36, 36, 36,  // 9
    33, 33, 33,  // 10
    30, 30, 30,  // 11
    27, 27, 27,  // 12
    24, 24, 24,  // 13
    21, 21, 21,  // 14
    18, 18, 18,  // 15
    15, 15, 15,  // 16
    12, 12, 12,  // 17
    9,  9,  9,   // 18
    6,  6,  6,   // 19
    3,  3,  3,   // 20
    0,  0,  0,   // 21
    0,  0,  0,   // 22
};

uint8_t palette_buffer[palette_components] = {};

void read_palette() {
  disable_interrupts();
  read_dac(palette_buffer);
  // A DAC returns six bits, but whatever the top two bits say, the fade must end in black.
  for (uint8_t& component : palette_buffer) component &= 0x3F;
  enable_interrupts();
}

Sequence fade_out() {
  disable_interrupts();
  for (int pass = 0; pass < fade_frames; ++pass) {
    for (uint8_t& component : palette_buffer) {
      if (component != 0) --component;
    }
    co_await wait_retrace();
    write_dac(palette_buffer);
  }
  enable_interrupts();
}
