#pragma once

// Where the picture goes: a VGA monitor stretched the 320 x 200 mode (and the 640 x 400 of the
// text mode's 8 x 16 cells) to a 4:3 screen, so each pixel was 1.2 times as tall as wide. Pure
// arithmetic on sizes, apart from SDL.

#include <cstdint>

namespace window {

struct Size {
  int width;
  int height;
};

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// The shape the picture is shown in: 4:3, or 16:10 with square pixels.
Size display_aspect(bool square_pixels);

// The largest rectangle of that shape inside the output, centred; the rest are black bars.
Rect picture_rect(Size output, Size aspect);

// Whole-number factors to enlarge the picture by with plain pixel copies, each axis on its own,
// before the last, smooth step to the destination: then only the fraction left over is
// interpolated, so pixels stay sharp with edges at most one output pixel soft and every column
// and row as wide as the next. At least 1.
Size integer_prescale(Size picture, Rect destination);

// The window's size: scale times 320 wide at the given shape, or with scale 0 the largest whole
// multiple of 320 whose window fits within nine tenths of the usable desktop (at least 1).
Size window_size(Size usable_desktop, uint32_t scale, Size aspect);

// The largest scale whose window fits within the whole usable desktop, at least 1: where a
// --scale asked for is larger, the window takes this one instead of hanging off the screen.
uint32_t largest_scale_within(Size usable_desktop, Size aspect);

}  // namespace window
