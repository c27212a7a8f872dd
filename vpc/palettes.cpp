#include "vpc/virtual_pc.h"

namespace vpc {
namespace {

struct Palette256 {
  uint8_t components[dac_components];
};

// The 64 colours of the EGA's rgbRGB scheme: bits 0 to 2 add two thirds of blue, green and red
// (42), bits 3 to 5 one third (21).
constexpr uint8_t ega_component(uint8_t colour, int bright_bit, int dim_bit) {
  return static_cast<uint8_t>(((colour >> bright_bit) & 1) * 42 + ((colour >> dim_bit) & 1) * 21);
}

// What a VGA BIOS loads for mode 13h: the 16 EGA colours, 16 greys, then 9 ramps of 24 hues (three
// brightnesses, each at high, medium and low saturation) running blue, magenta, red, yellow, green,
// cyan and back, and 8 blacks.
constexpr uint8_t ega16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
// Each ramp's five levels, from the weakest component to the strongest.
constexpr uint8_t ramp_levels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

constexpr Palette256 build_graphics_palette() {
  Palette256 p{};
  int at = 0;
  auto put = [&](uint8_t r, uint8_t g, uint8_t b) {
    p.components[at++] = r;
    p.components[at++] = g;
    p.components[at++] = b;
  };
  for (uint8_t colour : ega16) {
    put(ega_component(colour, 2, 5), ega_component(colour, 1, 4), ega_component(colour, 0, 3));
  }
  for (uint8_t grey : greys) put(grey, grey, grey);
  for (const auto& level : ramp_levels) {
    const uint8_t lo = level[0], hi = level[4];
    // Around the colour wheel in 24 steps of a quarter of the way between two neighbours.
    for (int step = 0; step < 4; ++step) put(level[step], lo, hi);       // blue to magenta
    for (int step = 0; step < 4; ++step) put(hi, lo, level[4 - step]);   // magenta to red
    for (int step = 0; step < 4; ++step) put(hi, level[step], lo);       // red to yellow
    for (int step = 0; step < 4; ++step) put(level[4 - step], hi, lo);   // yellow to green
    for (int step = 0; step < 4; ++step) put(lo, hi, level[step]);       // green to cyan
    for (int step = 0; step < 4; ++step) put(lo, level[4 - step], hi);   // cyan to blue
  }
  for (int black = 0; black < 8; ++black) put(0, 0, 0);
  return p;
}

constexpr Palette256 graphics_palette = build_graphics_palette();

struct Palette64 {
  uint8_t components[64 * 3];
};

constexpr Palette64 build_text_palette() {
  Palette64 p{};
  for (uint8_t colour = 0; colour < 64; ++colour) {
    p.components[colour * 3 + 0] = ega_component(colour, 2, 5);
    p.components[colour * 3 + 1] = ega_component(colour, 1, 4);
    p.components[colour * 3 + 2] = ega_component(colour, 0, 3);
  }
  return p;
}

constexpr Palette64 text_palette = build_text_palette();

}  // namespace

const uint8_t (&default_graphics_palette)[dac_components] = graphics_palette.components;
const uint8_t (&default_text_palette)[64 * 3] = text_palette.components;

uint8_t text_colour_entry(uint8_t colour) { return ega16[colour & 15]; }

}  // namespace vpc
