#include "hosts/window/sharp_scale.h"

#include <algorithm>
#include <cstddef>

namespace window {
namespace {

constexpr uint32_t whole = 256;

// weight / 256 of a and the rest of b, each channel rounded to nearest; red and blue side by
// side in one multiply, as neither overflows its 16 bits.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight_of_a) {
  uint32_t weight_of_b = whole - weight_of_a;
  uint32_t red_blue = ((a & 0xFF00FF) * weight_of_a + (b & 0xFF00FF) * weight_of_b + 0x800080) >> 8;
  uint32_t green = ((a & 0x00FF00) * weight_of_a + (b & 0x00FF00) * weight_of_b + 0x008000) >> 8;
  return (red_blue & 0xFF00FF) | (green & 0x00FF00);
}

}  // namespace

std::vector<Tap> axis_taps(int source, int output) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(output, 0)));
  // In units of 1 / (source * output) of the axis: output pixel o spans [o * source,
  // (o + 1) * source), picture pixel i spans [i * output, (i + 1) * output).
  for (int o = 0; o < output; ++o) {
    int64_t start = int64_t{o} * source;
    int64_t end = start + source;
    int64_t first = start / output;
    if (output < source) {  // smaller than the picture: the pixel under its centre
      taps[o] = {static_cast<uint16_t>((start + end) / 2 / output), static_cast<uint16_t>(whole)};
      continue;
    }
    int64_t edge = (first + 1) * output;
    uint32_t weight = whole;
    if (end > edge) {
      weight = static_cast<uint32_t>(((edge - start) * whole + source / 2) / source);
      weight = std::clamp<uint32_t>(weight, 1, whole - 1);
    }
    taps[o] = {static_cast<uint16_t>(first), static_cast<uint16_t>(weight)};
  }
  return taps;
}

void sharp_scale(const uint32_t* source, int source_width, int source_height,
                 const std::vector<Tap>& columns, const std::vector<Tap>& rows, uint32_t* output,
                 int output_pitch) {
  sharp_scale_rows(source, source_width, source_height, columns, rows, output, output_pitch, 0,
                   static_cast<int>(rows.size()));
}

void sharp_scale_rows(const uint32_t* source, int source_width, int source_height,
                      const std::vector<Tap>& columns, const std::vector<Tap>& rows,
                      uint32_t* output, int output_pitch, int first_row, int end_row) {
  const std::size_t width = columns.size();
  // Picture rows scaled across, kept while the output rows that use them go by.
  std::vector<uint32_t> across[2] = {std::vector<uint32_t>(width), std::vector<uint32_t>(width)};
  int held[2] = {-1, -1};
  auto scaled_row = [&](int y) -> const uint32_t* {
    y = std::min(y, source_height - 1);
    for (int k = 0; k < 2; ++k) {
      if (held[k] == y) return across[k].data();
    }
    int k = held[0] < held[1] ? 0 : 1;  // the older of the two
    const uint32_t* from = source + static_cast<std::size_t>(y) * source_width;
    for (std::size_t x = 0; x < width; ++x) {
      const Tap& t = columns[x];
      if (t.weight == whole) {
        across[k][x] = from[t.first];
      } else {
        across[k][x] =
            mix(from[t.first], from[std::min<int>(t.first + 1, source_width - 1)], t.weight);
      }
    }
    held[k] = y;
    return across[k].data();
  };
  end_row = std::min(end_row, static_cast<int>(rows.size()));
  for (int y = std::max(first_row, 0); y < end_row; ++y) {
    const Tap& t = rows[y];
    uint32_t* out = output + static_cast<std::ptrdiff_t>(y) * output_pitch;
    const uint32_t* a = scaled_row(t.first);
    if (t.weight == whole) {
      std::copy(a, a + width, out);
      continue;
    }
    const uint32_t* b = scaled_row(t.first + 1);
    for (std::size_t x = 0; x < width; ++x) out[x] = mix(a[x], b[x], t.weight);
  }
}

std::vector<RowRun> rows_reading(const std::vector<Tap>& rows,
                                 const std::vector<uint8_t>& changed) {
  std::vector<RowRun> runs;
  const int last = static_cast<int>(changed.size()) - 1;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    const Tap& t = rows[y];
    const int first = std::min<int>(t.first, last);
    bool reads =
        last >= 0 && (changed[first] || (t.weight < whole && changed[std::min(first + 1, last)]));
    if (!reads) continue;
    if (!runs.empty() && runs.back().end == y) {
      runs.back().end = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  return runs;
}

}  // namespace window
