#pragma once

// A sixel image read back as a terminal would draw it, for tests that check what a caller with
// sixel graphics sees: DCS with its parameters, the raster attributes, RGB colour registers in
// percentages, colour selection, repeats, graphics carriage return and new line, ST. Anything
// else in the image, or a sixel drawn with no colour defined, is an error with where it was, so
// that a test sees a wrong byte rather than a wrong picture. Pixels no sixel sets stay unset.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sixel_test {

struct Percent {
  int r = 0, g = 0, b = 0;
  bool operator==(const Percent&) const = default;
};

struct Image {
  bool ok = false;
  std::string error;                                 // why not, and at which byte
  std::size_t end = 0;                               // the offset just past ST
  std::vector<int> parameters;                       // the DCS's before q
  int aspect_numerator = 0, aspect_denominator = 0;  // the raster attributes, 0 where absent
  int raster_width = 0, raster_height = 0;
  int width = 0, height = 0;       // the extent of the pixels set, or the raster's if larger
  int registers_defined = 0;       // how many #n;2;r;g;b there were
  int selections = 0;              // how many #n chose a colour already defined
  std::vector<Percent> registers;  // by number
  std::vector<int> pixels;         // register of each pixel, rows from the top; -1 unset
  int pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  // The colour a pixel was drawn in, false where none was.
  bool colour(int x, int y, Percent& out) const {
    const int r = pixel(x, y);
    if (r < 0) return false;
    out = registers[static_cast<std::size_t>(r)];
    return true;
  }
};

namespace detail {

inline void grow(Image& image, int width, int height) {
  if (width <= image.width && height <= image.height) return;
  const int w = width > image.width ? width : image.width;
  const int h = height > image.height ? height : image.height;
  std::vector<int> pixels(static_cast<std::size_t>(w) * h, -1);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      pixels[static_cast<std::size_t>(y) * w + x] =
          image.pixels[static_cast<std::size_t>(y) * image.width + x];
    }
  }
  image.pixels.swap(pixels);
  image.width = w;
  image.height = h;
}

}  // namespace detail

// Reads one image starting at the ESC P at or after `from` in bytes. Sizes are bounded (4096 x
// 4096 pixels, 1024 registers), so that hostile bytes cannot make a test eat the machine.
inline Image decode(std::string_view bytes, std::size_t from = 0) {
  constexpr int max_side = 4096, max_registers = 1024;
  Image image;
  std::size_t i = bytes.find("\x1BP", from);
  auto fail = [&](const std::string& why) {
    image.ok = false;
    image.error = why + " at byte " + std::to_string(i);
    return image;
  };
  if (i == std::string_view::npos) {
    i = bytes.size();
    return fail("no DCS");
  }
  i += 2;
  auto digit = [&](std::size_t at) {
    return at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9';
  };
  // Numbers separated by ';', each at most 7 digits; empty ones read as 0.
  auto numbers = [&](std::vector<int>& out) -> bool {
    for (;;) {
      int n = 0, digits = 0;
      while (digit(i)) {
        if (++digits > 7) return false;
        n = n * 10 + (bytes[i++] - '0');
      }
      out.push_back(n);
      if (i < bytes.size() && bytes[i] == ';') {
        ++i;
        continue;
      }
      return true;
    }
  };
  if (!numbers(image.parameters)) return fail("a DCS parameter too long");
  if (i >= bytes.size() || bytes[i] != 'q') return fail("not a sixel DCS");
  ++i;
  int x = 0, band = 0, current = -1;
  bool raster_allowed = true;
  for (;;) {
    if (i >= bytes.size()) return fail("no ST");
    const char c = bytes[i];
    if (c == '\x1B') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
        image.end = i + 2;
        break;
      }
      return fail("ESC not followed by \\");
    }
    if (c == '"') {
      if (!raster_allowed) return fail("raster attributes after sixels");
      ++i;
      std::vector<int> n;
      if (!numbers(n) || n.size() != 4) return fail("raster attributes not Pan;Pad;Ph;Pv");
      if (n[2] > max_side || n[3] > max_side) return fail("raster too large");
      image.aspect_numerator = n[0];
      image.aspect_denominator = n[1];
      image.raster_width = n[2];
      image.raster_height = n[3];
      detail::grow(image, n[2], n[3]);
      continue;
    }
    if (c == '#') {
      ++i;
      std::vector<int> n;
      if (!numbers(n)) return fail("a colour number too long");
      if (n[0] >= max_registers) return fail("colour register out of range");
      if (n.size() == 1) {
        if (n[0] >= static_cast<int>(image.registers.size()) ||
            image.registers[static_cast<std::size_t>(n[0])].r < 0) {
          return fail("colour selected before it was defined");
        }
        current = n[0];
        ++image.selections;
        continue;
      }
      if (n.size() != 5 || n[1] != 2) return fail("colour not #n;2;r;g;b");
      if (n[2] > 100 || n[3] > 100 || n[4] > 100) return fail("percentage above 100");
      if (n[0] >= static_cast<int>(image.registers.size())) {
        image.registers.resize(static_cast<std::size_t>(n[0]) + 1, Percent{-1, -1, -1});
      } else if (image.registers[static_cast<std::size_t>(n[0])].r >= 0) {
        // Terminals differ on whether pixels already drawn change with it.
        return fail("colour register defined twice");
      }
      image.registers[static_cast<std::size_t>(n[0])] = {n[2], n[3], n[4]};
      ++image.registers_defined;
      current = n[0];
      continue;
    }
    if (c == '$') {
      x = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      x = 0;
      ++band;
      ++i;
      if (band * 6 >= max_side) return fail("too many bands");
      continue;
    }
    int count = 1;
    if (c == '!') {
      ++i;
      std::vector<int> n;
      if (!digit(i) || !numbers(n) || n.size() != 1) return fail("a repeat without its count");
      count = n[0];
    }
    if (i >= bytes.size()) return fail("no ST");
    const char s = bytes[i];
    if (s < '?' || s > '~') return fail("not a sixel");
    ++i;
    raster_allowed = false;
    if (current < 0) return fail("a sixel before any colour");
    if (x + count > max_side) return fail("too wide");
    const int bits = s - '?';
    if (bits != 0) {
      int highest = 5;
      while (!(bits >> highest & 1)) --highest;
      detail::grow(image, x + count, band * 6 + highest + 1);
      for (int row = 0; row < 6; ++row) {
        if (!(bits >> row & 1)) continue;
        int* line = image.pixels.data() + static_cast<std::size_t>(band * 6 + row) * image.width;
        for (int k = 0; k < count; ++k) line[x + k] = current;
      }
    }
    x += count;
  }
  image.ok = true;
  return image;
}

}  // namespace sixel_test
