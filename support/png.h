#pragma once

// A picture as an 8-bit indexed PNG: the palette indices as they are, a PLTE of all 256
// DAC entries widened from six bits to eight as (v << 2) | (v >> 4).

#include <cstdint>
#include <string>

#include "vpc/picture.h"

namespace support {

// Written as an OutputFile: it appears whole or not at all, never through a link, never sharing a
// temporary with another run. Returns false with a reason naming path in error.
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
