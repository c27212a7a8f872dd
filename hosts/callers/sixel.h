#pragma once

// The VGA picture as one sixel image, exactly: 320 x 200 pixels, one colour register for each
// colour the DAC shows on them, each six-bit level its own percentage (round(level * 100 / 63),
// which no two levels share), the pixel shape of a 4:3 monitor (6:5) in the raster attributes.

#include <cstdint>
#include <string>

namespace callers {

// Appends the whole image, DCS to ST, to out. indices: 320 x 200 palette indices; dac: 256 x 3
// six-bit components.
void encode_sixel(const uint8_t* indices, const uint8_t* dac, std::string& out);

// The percentage a six-bit level is sent as, and the level a percentage is read back as.
constexpr int sixel_percent(int level) {
  return (level * 100 + 31) / 63;
}
constexpr int level_of_percent(int percent) {
  return (percent * 63 + 50) / 100;
}

}  // namespace callers
