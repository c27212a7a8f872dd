#pragma once

// Colours as a terminal takes them: 24-bit where it says it can, else the nearest of the xterm 256
// colours; and sRGB to linear light and back, for mixing pixels as the eye does.

#include <cstdint>

#include "support/area_filter.h"

namespace terminal {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The nearest entry of the xterm 256-colour palette's 6 x 6 x 6 cube and grey ramp (16 to 255;
// the first 16 differ from terminal to terminal, so they are never chosen).
uint8_t xterm_index(Rgb colour);
Rgb xterm_colour(uint8_t index);  // for 16 to 255

enum class ColourMode : uint8_t { true_colour, xterm_256 };

// COLORTERM is how terminals announce 24-bit colour; anything else gets the 256-colour palette.
ColourMode colour_mode_for(const char* colorterm);

// A colour as the terminal is told it: 0xRRGGBB in true colour, the palette index in 256 colours.
using Colour = uint32_t;
Colour terminal_colour(Rgb colour, ColourMode mode);

// sRGB and linear light, shared with the window and the recordings.
using support::from_linear;
using support::linear_tables;
using support::LinearTables;
using support::to_linear;

}  // namespace terminal
