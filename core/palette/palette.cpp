#include "core/palette/palette.h"

#include "core/platform/platform.h"

// Index 0 is the background, 2 and 3 the font's face and shade, 5 to 21 the stars by depth: 21 is
// black for the frame a star is born in, 20 down to 6 a grey ramp brightening by 3 as a star comes
// nearer, 5 black again for depths the built-in seeds never reach. 1, 4 and 22 are on no pixel.
constexpr uint8_t start_palette[start_palette_bytes] = {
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

namespace {

constexpr bool entry_is(uint16_t index, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t* entry = start_palette + index * 3;
  return entry[0] == red && entry[1] == green && entry[2] == blue;
}

// Each step nearer is 3 brighter, from 3 at index 20 to 45 at index 6.
constexpr bool stars_brighten_by_three() {
  const uint16_t dimmest = brightest_star_entry + star_ramp_greys - 1;
  for (uint16_t index = brightest_star_entry; index <= dimmest; ++index) {
    uint8_t grey = static_cast<uint8_t>(3 * (dimmest + 1 - index));
    if (!entry_is(index, grey, grey, grey)) return false;
  }
  return true;
}

constexpr bool blue(uint16_t index) {
  return entry_is(index, 0, 0, start_palette[index * 3 + 2]) && start_palette[index * 3 + 2] != 0;
}

}  // namespace

static_assert(entry_is(0, 0, 0, 0) && entry_is(5, 0, 0, 0) && entry_is(21, 0, 0, 0));
static_assert(stars_brighten_by_three());
static_assert(blue(2) && blue(3) && start_palette[2 * 3 + 2] > start_palette[3 * 3 + 2],
              "the font's face is a brighter blue than its shade");

uint8_t palette_buffer[dac_components] = {};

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
