#pragma once

// From the VGA's picture to terminal cells: colour conversion, the fit to the terminal, the smooth
// scaling and the bytes that bring a terminal from one grid of cells to the next. Pure code, no
// terminal in sight, so that all of it can be tested on its own.

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The nearest entry of the xterm 256-colour palette's 6 x 6 x 6 cube and grey ramp (16 to 255;
// the first 16 differ from terminal to terminal, so they are never chosen).
uint8_t xterm_index(Rgb colour);
Rgb xterm_colour(uint8_t index);  // for 16 to 255

enum class ColourMode : uint8_t { true_colour, xterm_256 };

// COLORTERM is how terminals announce 24-bit colour; anything else gets the 256-colour palette.
ColourMode colour_mode_for(const char* colorterm);

// Where the picture goes: cells [left, left + columns) x [top, top + rows) of the terminal, each
// cell two picture pixels one above the other.
struct Layout {
  int left = 0, top = 0;
  int columns = 0, rows = 0;
  bool operator==(const Layout&) const = default;
};

// The largest picture that fits the terminal with the VGA's proportions, never wider than 320
// columns, as there is no more detail to show: 320 x 100 cells show every pixel. Half a cell stands
// for one VGA pixel, as near as cells come to the VGA's tall pixels on a 4:3 monitor: exactly for
// cells of 5 x 12, 16:10 for the usual 1 x 2. The cell shapes terminals report are not used, as
// some (tmux) report made-up ones.
Layout fit(int terminal_columns, int terminal_rows);

// Area-averaging resampling from one length to another: each output element takes every source
// element it overlaps, weighted by the overlap, weights summing to 1 << 16.
struct Tap {
  uint16_t source;
  uint32_t weight;
};
std::vector<std::vector<Tap>> box_filter(int source_length, int output_length);

// The 320 x 200 indexed picture, scaled to width x height RGB pixels, rows top to bottom. Pixels
// are averaged in linear light, as the eye mixes them from afar: a lone white star among three
// black pixels stays a visible grey instead of fading to a quarter of its brightness.
class Scaler {
 public:
  void resize(int width, int height);
  // indices: 320 x 200 palette indices; dac: 256 x 3 six-bit components.
  void scale(const uint8_t* indices, const uint8_t* dac, std::vector<Rgb>& out);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // box_filter's taps laid out flat: for each output its first source element, how many follow,
  // and where its weights start.
  struct Span {
    uint16_t first, count;
    uint32_t weights;
  };
  struct Filter {
    std::vector<Span> spans;
    std::vector<uint32_t> weights;
  };
  static Filter flatten(const std::vector<std::vector<Tap>>& taps);

  int width_ = 0, height_ = 0;
  Filter across_, down_;
  std::vector<uint16_t> across_done_;  // every source row after the horizontal pass, linear
};

// sRGB and linear light, 0 to 65535; from_linear(to_linear(v)) == v for every v.
uint16_t to_linear(uint8_t srgb);
uint8_t from_linear(uint16_t linear);

// A colour as the terminal is told it: 0xRRGGBB in true colour, the palette index in 256 colours.
using Colour = uint32_t;
Colour terminal_colour(Rgb colour, ColourMode mode);

struct Cell {
  Colour top, bottom;
  bool operator==(const Cell&) const = default;
};

// What the terminal shows, as far as this program wrote it, and the writing of the difference.
class CellScreen {
 public:
  // Forgets everything: the next frame writes every cell after clearing the terminal.
  void reset(int terminal_columns, int terminal_rows, Layout layout, ColourMode mode);
  // Appends to out what turns the shown cells into next (layout.columns x layout.rows, rows top to
  // bottom), and remembers next as shown.
  void update(const std::vector<Cell>& next, std::string& out);
  const Layout& layout() const { return layout_; }

 private:
  void move_to(int row, int column, std::string& out);
  void set_colours(bool set_fg, Colour fg, bool set_bg, Colour bg, std::string& out);
  void shift_row_if_scrolled(int row, const std::vector<Cell>& next, std::string& out);

  int terminal_columns_ = 0, terminal_rows_ = 0;
  Layout layout_;
  ColourMode mode_ = ColourMode::true_colour;
  bool cleared_ = false;
  Colour border_ = 0;
  std::vector<Cell> shown_;
  bool known_ = false;  // shown_ holds what is on the terminal
  // The terminal's cursor and colours as the last write left them; -1 or unknown when not known.
  int cursor_row_ = -1, cursor_column_ = -1;
  bool fg_known_ = false, bg_known_ = false;
  Colour fg_ = 0, bg_ = 0;
};

// Both halves of each cell from a width x (2 * rows) picture.
void to_cells(const std::vector<Rgb>& pixels, int width, int rows, ColourMode mode,
              std::vector<Cell>& out);

}  // namespace terminal
