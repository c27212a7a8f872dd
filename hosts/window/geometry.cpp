#include "hosts/window/geometry.h"

#include <algorithm>

#include "vpc/virtual_pc.h"

namespace window {
namespace {

constexpr int base_width = vpc::screen_width;

// The height of a picture width wide at the aspect, to the nearest pixel.
int height_for(int64_t width, Size aspect) {
  return static_cast<int>((2 * width * aspect.height + aspect.width) / (2 * aspect.width));
}

}  // namespace

Size display_aspect(bool square_pixels) {
  return square_pixels ? Size{16, 10} : Size{4, 3};
}

Rect picture_rect(Size output, Size aspect) {
  int64_t w = output.width;
  int64_t h = output.height;
  Rect r{};
  if (w * aspect.height <= h * aspect.width) {
    r.width = output.width;
    r.height = std::min(output.height, height_for(w, aspect));
  } else {
    r.height = output.height;
    r.width = std::min(output.width, static_cast<int>((2 * h * aspect.width + aspect.height) /
                                                      (2 * aspect.height)));
  }
  r.x = (output.width - r.width) / 2;
  r.y = (output.height - r.height) / 2;
  return r;
}

Size integer_prescale(Size picture, Rect destination) {
  return {std::max(1, destination.width / picture.width),
          std::max(1, destination.height / picture.height)};
}

Size window_size(Size usable_desktop, uint32_t scale, Size aspect) {
  int s = static_cast<int>(scale);
  if (s == 0) {
    s = 1;
    while (true) {
      int64_t next = s + 1;
      int64_t w = next * base_width;
      if (w * 10 > int64_t{usable_desktop.width} * 9 ||
          int64_t{height_for(w, aspect)} * 10 > int64_t{usable_desktop.height} * 9) {
        break;
      }
      ++s;
    }
  }
  return {s * base_width, height_for(int64_t{s} * base_width, aspect)};
}

uint32_t largest_scale_within(Size usable_desktop, Size aspect) {
  int64_t s = 1;
  while (true) {
    const int64_t w = (s + 1) * base_width;
    if (w > usable_desktop.width || height_for(w, aspect) > usable_desktop.height) break;
    ++s;
  }
  return static_cast<uint32_t>(s);
}

}  // namespace window
