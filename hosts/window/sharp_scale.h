#pragma once

// Enlarging a picture by any factor with sharp pixels, on the CPU: each output pixel takes the
// colour of the picture pixels it covers, weighted by how much of it each covers. An output
// pixel wholly inside one picture pixel is that pixel's colour exactly; only those across an
// edge between two are a mix, so edges are soft by at most one output pixel and every column
// and row of the picture comes out as wide as the next, give or take that one pixel.
//
// For software renderers, where one plain 1:1 copy of the result costs far less than the GPU
// path's extra pass and filtering.

#include <cstdint>
#include <vector>

namespace window {

// Output pixel o along one axis: weight / 256 of picture pixel first, the rest of first + 1.
struct Tap {
  uint16_t first;
  uint16_t weight;  // 1 to 256
};

// The taps for an axis of source pixels enlarged to output pixels (output >= source; smaller
// outputs take the nearest pixel).
std::vector<Tap> axis_taps(int source, int output);

// Scales the source picture (source_height rows of source_width pixels of 0xRRGGBB) into
// rows.size() rows of columns.size() pixels, output_pitch pixels apart, along the taps.
void sharp_scale(const uint32_t* source, int source_width, int source_height,
                 const std::vector<Tap>& columns, const std::vector<Tap>& rows, uint32_t* output,
                 int output_pitch);

}  // namespace window
