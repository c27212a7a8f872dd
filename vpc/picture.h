#pragma once

// What a host shows: the palette index of every pixel and the DAC that colours them. One type for
// the intro's pictures, whichever host keeps or shows them, and one conversion of the DAC's six-bit
// components to the eight-bit colours a screen, a file or a page takes.

#include <cstdint>

#include "vpc/virtual_pc.h"

namespace vpc {

constexpr uint32_t dac_bytes = dac_components;

// The graphics picture as it stood at a Moment: mode 13h's frame buffer and the DAC then.
struct Picture {
  uint8_t indices[screen_bytes];
  uint8_t dac[dac_bytes];  // six bits per component, red, green, blue of entry 0, 1, ... 255
};

// Copies the machine's frame buffer and DAC as they stand now.
void take_picture(Picture& picture);

// A picture of any size held elsewhere: the graphics one, or the 640 x 400 text screen drawn in a
// console font, both coloured through a DAC.
struct PictureView {
  uint32_t width;
  uint32_t height;
  const uint8_t* indices;  // width * height, rows from the top
  const uint8_t* dac;      // 256 entries of six-bit components
};

inline PictureView view_of(const Picture& picture) {
  return {screen_width, screen_height, picture.indices, picture.dac};
}

// Each DAC entry as 0x00RRGGBB, every component widened as the VGA's DAC outputs it.
void dac_to_rgb(const uint8_t* dac, uint32_t (&rgb)[256]);

}  // namespace vpc
