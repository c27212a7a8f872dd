#pragma once

// A picture as an 8-bit indexed PNG: the palette indices as they are, a PLTE of all 256
// DAC entries widened from six bits to eight as (v << 2) | (v >> 4).

#include <cstdint>
#include <string>

#include "vpc/picture.h"

namespace support {

// Writes under a temporary name beside the file and renames it, so a reader never finds a
// half-written PNG. Returns false with a reason in error.
bool write_indexed_png(const std::string& path, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* dac, std::string& error);

// The 320 x 200 picture as it stands in graphics memory.
bool write_frame_png(const std::string& path, const uint8_t* indices, const uint8_t* dac,
                     std::string& error);

// Any picture upscaled to four_by_three(scale) (support/upscale.h) by nearest neighbour, indexed,
// the same palette.
bool write_four_by_three_png(const std::string& path, const vpc::PictureView& picture,
                             uint32_t scale, std::string& error);

}  // namespace support
