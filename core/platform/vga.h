#pragma once

// The VGA as the intro uses it: mode 13h's pixels, one byte each, row after row from the top
// left; mode 03h's text cells, row after row likewise; and the DAC's 256 colours, six bits of
// red, green and blue each. The intro draws into the first, writes its end screen into the
// second and fades the third; the hosts that model or show them take their sizes from here.

#include <cstdint>

constexpr uint16_t screen_width = 320;
constexpr uint16_t screen_height = 200;
constexpr uint16_t text_columns = 80;
constexpr uint16_t text_rows = 25;
constexpr uint16_t dac_components = 256 * 3;
