#include "hosts/callers/sixel.h"

#include <cstring>

#include "hosts/callers/decimal.h"
#include "vpc/virtual_pc.h"

namespace callers {
namespace {

constexpr bool every_level_comes_back() {
  for (int level = 0; level < 64; ++level) {
    if (level_of_percent(sixel_percent(level)) != level) return false;
    if (sixel_percent(level) < 0 || sixel_percent(level) > 100) return false;
  }
  return true;
}
static_assert(every_level_comes_back(), "a six-bit level would not survive its sixel percentage");

constexpr int width = static_cast<int>(vpc::screen_width);
constexpr int height = static_cast<int>(vpc::screen_height);
constexpr int registers_max = 256;

// One run of the same sixel: "!n" and the character where that is shorter than repeating it.
void append_run(char sixel, int count, std::string& out) {
  if (count > 3) {
    out += '!';
    append_number(static_cast<unsigned>(count), out);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// The six rows of one band, a byte of sixel bits per column for each register, and the columns
// each register's bits span in it. Kept from frame to frame, so that a frame allocates nothing
// once the first has been encoded; each band leaves every byte it set cleared again.
struct Band {
  uint8_t bits[registers_max][width];
  int16_t first[registers_max], last[registers_max];
  uint8_t present[registers_max];
  Band() {
    std::memset(bits, 0, sizeof bits);
    for (int16_t& f : first) f = -1;
  }
};

}  // namespace

void encode_sixel(const uint8_t* indices, const uint8_t* dac, std::string& out) {
  // The registers: one for each distinct colour among the entries the pixels use.
  bool used[256] = {};
  for (int i = 0; i < width * height; ++i) used[indices[i]] = true;
  uint8_t register_of[256] = {};
  uint32_t colour_of[registers_max];
  int registers = 0;
  for (int entry = 0; entry < 256; ++entry) {
    if (!used[entry]) continue;
    const uint8_t* c = dac + 3 * entry;
    const uint32_t colour =
        uint32_t{c[0] & 0x3Fu} << 16 | uint32_t{c[1] & 0x3Fu} << 8 | (c[2] & 0x3Fu);
    int r = 0;
    while (r < registers && colour_of[r] != colour) ++r;
    if (r == registers) colour_of[registers++] = colour;
    register_of[entry] = static_cast<uint8_t>(r);
  }

  thread_local Band band;
  out.reserve(out.size() + 4096);
  // P2 = 1: pixels no sixel sets stay as they were, so no background fill is drawn first.
  out += "\x1BP0;1;0q\"6;5;";
  append_number(width, out);
  out += ';';
  append_number(height, out);
  for (int r = 0; r < registers; ++r) {
    out += '#';
    append_number(static_cast<unsigned>(r), out);
    out += ";2;";
    append_number(static_cast<unsigned>(sixel_percent(static_cast<int>(colour_of[r] >> 16))), out);
    out += ';';
    append_number(static_cast<unsigned>(sixel_percent(static_cast<int>(colour_of[r] >> 8 & 0x3F))),
                  out);
    out += ';';
    append_number(static_cast<unsigned>(sixel_percent(static_cast<int>(colour_of[r] & 0x3F))), out);
  }

  for (int top = 0; top < height; top += 6) {
    const int rows = height - top < 6 ? height - top : 6;
    int present_count = 0;
    for (int row = 0; row < rows; ++row) {
      const uint8_t* line = indices + (top + row) * width;
      const uint8_t bit = static_cast<uint8_t>(1u << row);
      for (int x = 0; x < width; ++x) {
        const int r = register_of[line[x]];
        uint8_t* bits = band.bits[r];
        if (bits[x] == 0) {
          // The first bit of this register in this column: note where its bits lie.
          if (band.first[r] < 0) {
            band.present[present_count++] = static_cast<uint8_t>(r);
            band.first[r] = static_cast<int16_t>(x);
            band.last[r] = static_cast<int16_t>(x);
          } else {
            if (x < band.first[r]) band.first[r] = static_cast<int16_t>(x);
            if (x > band.last[r]) band.last[r] = static_cast<int16_t>(x);
          }
        }
        bits[x] |= bit;
      }
    }
    for (int p = 0; p < present_count; ++p) {
      const int r = band.present[p];
      if (p > 0) out += '$';
      out += '#';
      append_number(static_cast<unsigned>(r), out);
      uint8_t* bits = band.bits[r];
      const int first = band.first[r], last = band.last[r];
      if (first > 0) append_run('?', first, out);
      char run_sixel = static_cast<char>('?' + bits[first]);
      int run = 0;
      for (int x = first; x <= last; ++x) {
        const char sixel = static_cast<char>('?' + bits[x]);
        bits[x] = 0;
        if (sixel == run_sixel) {
          ++run;
        } else {
          append_run(run_sixel, run, out);
          run_sixel = sixel;
          run = 1;
        }
      }
      append_run(run_sixel, run, out);
      band.first[r] = -1;
    }
    if (top + 6 < height) out += '-';
  }
  out += "\x1B\\";
}

}  // namespace callers
