#pragma once

// Enlarging a picture by any factor with sharp pixels, on the CPU: each output pixel takes the
// colour of the picture pixels it covers, weighted by how much of it each covers. An output
// pixel wholly inside one picture pixel is that pixel's colour exactly; only those across an
// edge between two are a mix, so edges are soft by at most one output pixel and every column
// and row of the picture comes out as wide as the next, give or take that one pixel.
//
// For the window without a GPU: scaled once on the CPU straight into the window's own pixels.
// Pixels are 32 bits with the three 8-bit channels in the low three bytes in either order
// (0x00RRGGBB or 0x00BBGGRR): each channel is mixed on its own, so the order does not matter.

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

// Scales the source picture (source_height rows of source_width pixels) into rows.size() rows
// of columns.size() pixels, output_pitch pixels apart, along the taps.
void sharp_scale(const uint32_t* source, int source_width, int source_height,
                 const std::vector<Tap>& columns, const std::vector<Tap>& rows, uint32_t* output,
                 int output_pitch);

// The same for output rows first_row to end_row - 1 only, each where the whole picture would put
// it (output + row * output_pitch); the others are left as they are.
void sharp_scale_rows(const uint32_t* source, int source_width, int source_height,
                      const std::vector<Tap>& columns, const std::vector<Tap>& rows,
                      uint32_t* output, int output_pitch, int first_row, int end_row);

struct RowRun {
  int first;
  int end;  // one past the last
  bool operator==(const RowRun&) const = default;
};

// The runs of output rows that read any picture row marked in changed (one flag per picture
// row): what has to be scaled again, and sent, after those rows changed.
std::vector<RowRun> rows_reading(const std::vector<Tap>& rows, const std::vector<uint8_t>& changed);

}  // namespace window
