#include "hosts/terminal/colour.h"

#include <algorithm>
#include <cstring>

namespace terminal {
namespace {

constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

int nearest_cube_level(uint8_t v) {
  // The midpoints between neighbouring levels.
  if (v < 48) return 0;
  if (v < 115) return 1;
  return std::min(5, (v - 35) / 40);
}

int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

Rgb xterm_colour(uint8_t index) {
  if (index >= 232) {
    auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  int i = std::max(0, index - 16);
  return {cube_levels[i / 36], cube_levels[i / 6 % 6], cube_levels[i % 6]};
}

uint8_t xterm_index(Rgb colour) {
  int r = nearest_cube_level(colour.r), g = nearest_cube_level(colour.g),
      b = nearest_cube_level(colour.b);
  auto cube = static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
  // The grey 8 + 10 i nearest the mean, (sum / 3 - 8) / 10 rounded, in whole numbers.
  int sum = colour.r + colour.g + colour.b;
  auto grey = static_cast<uint8_t>(232 + std::clamp((sum - 9) / 30, 0, 23));
  return distance(colour, xterm_colour(grey)) < distance(colour, xterm_colour(cube)) ? grey : cube;
}

ColourMode colour_mode_for(const char* colorterm) {
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::true_colour;
  }
  return ColourMode::xterm_256;
}

Colour terminal_colour(Rgb colour, ColourMode mode) {
  if (mode == ColourMode::xterm_256) return xterm_index(colour);
  return Colour{colour.r} << 16 | Colour{colour.g} << 8 | colour.b;
}

}  // namespace terminal
