#pragma once

// The escape sequences that bring a terminal from one grid of cells to the next, writing only
// what changed. Pure code, no terminal in sight: what it writes can be played on a model of one.

#include <string>
#include <vector>

#include "hosts/terminal/cells.h"
#include "hosts/terminal/colour.h"
#include "hosts/terminal/scaler.h"

namespace terminal {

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

}  // namespace terminal
