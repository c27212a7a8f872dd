#pragma once

// Pictures drawn smaller than they are, without losing what is in them: each output pixel is the
// average of the source pixels it covers, weighted by how much of each it covers, in linear
// light, as the eye mixes them from afar. Dropping whole rows and columns instead (nearest
// neighbour) would drop the strokes of a letter, or a lone star. The terminal scales every
// picture this way; the window and the recordings scale the 640 x 400 text screen this way
// wherever it is drawn smaller than that.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// sRGB and linear light, 0 to 65535; from_linear(to_linear(v)) == v for every v.
uint16_t to_linear(uint8_t srgb);
uint8_t from_linear(uint16_t linear);

// The same two as tables, built on first use, for loops that convert every pixel.
struct LinearTables {
  LinearTables();
  uint16_t to_linear[256];
  uint8_t from_linear[65536];
};
const LinearTables& linear_tables();

// Area-averaging resampling from one length to another: each output element takes every source
// element it overlaps, weighted by the overlap, weights summing to 1 << 16. The sources of one
// output are consecutive.
struct Tap {
  uint16_t source;
  uint32_t weight;
};
std::vector<std::vector<Tap>> box_filter(int source_length, int output_length);

// A picture of 32-bit pixels scaled to another size along box_filter's taps, in linear light.
// Each pixel holds three 8-bit channels in its low three bytes, in any order (0x00RRGGBB or
// 0x00BBGGRR): each is mixed on its own and comes out where it was; the top byte comes out 0.
class AreaFilter {
 public:
  void resize(int in_width, int in_height, int out_width, int out_height);
  // in: in_height rows of in_width pixels; out: out_height rows of out_width, out_pitch apart.
  void scale(const uint32_t* in, uint32_t* out, std::ptrdiff_t out_pitch);

  int in_width() const { return in_width_; }
  int in_height() const { return in_height_; }
  int out_width() const { return out_width_; }
  int out_height() const { return out_height_; }

 private:
  // The taps laid out flat: for each output its first source element, how many follow, and
  // where its weights start.
  struct Span {
    uint16_t first, count;
    uint32_t weights;
  };
  struct Filter {
    std::vector<Span> spans;
    std::vector<uint32_t> weights;
  };
  static Filter flatten(const std::vector<std::vector<Tap>>& taps);

  int in_width_ = 0, in_height_ = 0, out_width_ = 0, out_height_ = 0;
  Filter across_, down_;
  std::vector<uint16_t> across_done_;  // every source row after the horizontal pass, linear
};

}  // namespace support
