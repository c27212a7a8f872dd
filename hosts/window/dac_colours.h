#pragma once

// Palette indices to the 0xRRGGBB the window's textures take, through the DAC as it stands: the
// same for the intro's frames and the end screen.

#include <cstdint>

namespace window {

// Each six-bit component widened to eight bits as the VGA's DAC outputs them.
void indices_to_rgb(const uint8_t* indices, uint32_t count, const uint8_t* dac, uint32_t* rgb);

}  // namespace window
