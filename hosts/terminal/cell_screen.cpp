#include "hosts/terminal/cell_screen.h"

namespace terminal {
namespace {

void append_number(std::string& out, unsigned value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) out += digits[--n];
}

void append_colour(std::string& out, bool foreground, Colour colour, ColourMode mode) {
  out += foreground ? "38;" : "48;";
  if (mode == ColourMode::xterm_256) {
    out += "5;";
    append_number(out, colour);
    return;
  }
  out += "2;";
  append_number(out, colour >> 16);
  out += ';';
  append_number(out, (colour >> 8) & 0xFF);
  out += ';';
  append_number(out, colour & 0xFF);
}

constexpr const char* upper_half = "\xE2\x96\x80";  // U+2580
constexpr const char* lower_half = "\xE2\x96\x84";  // U+2584
constexpr const char* full_block = "\xE2\x96\x88";  // U+2588

}  // namespace

void CellScreen::reset(int terminal_columns, int terminal_rows, Layout layout, ColourMode mode) {
  terminal_columns_ = terminal_columns;
  terminal_rows_ = terminal_rows;
  layout_ = layout;
  mode_ = mode;
  cleared_ = false;
  known_ = false;
  shown_.clear();
}

void CellScreen::move_to(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  if (row == cursor_row_ && cursor_column_ >= 0 && column > cursor_column_) {
    out += "\x1B[";
    if (column - cursor_column_ > 1) append_number(out, column - cursor_column_);
    out += 'C';
  } else {
    out += "\x1B[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, column + 1);
    out += 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void CellScreen::set_colours(bool set_fg, Colour fg, bool set_bg, Colour bg, std::string& out) {
  set_fg = set_fg && !(fg_known_ && fg_ == fg);
  set_bg = set_bg && !(bg_known_ && bg_ == bg);
  if (!set_fg && !set_bg) return;
  out += "\x1B[";
  if (set_fg) append_colour(out, true, fg, mode_);
  if (set_fg && set_bg) out += ';';
  if (set_bg) append_colour(out, false, bg, mode_);
  out += 'm';
  if (set_fg) fg_known_ = true, fg_ = fg;
  if (set_bg) bg_known_ = true, bg_ = bg;
}

// The scroller moves its band left by the same amount every frame, which at most sizes changes
// every cell of its rows. Deleting a cell or two at the row's left edge (DCH) moves the terminal's
// row along with it, and the rest of the row, the border included, follows; what is left to write
// is the column that came in.
void CellScreen::shift_row_if_scrolled(int r, const std::vector<Cell>& next, std::string& out) {
  constexpr int max_shift = 4;
  const int columns = layout_.columns;
  const Cell* now = shown_.data() + static_cast<std::size_t>(r) * columns;
  const Cell* wanted = next.data() + static_cast<std::size_t>(r) * columns;
  auto matches = [&](int shift) {
    int n = 0;
    for (int c = 0; c + shift < columns; ++c) n += wanted[c] == now[c + shift];
    return n;
  };
  const int unshifted = matches(0);
  if (columns - unshifted < columns / 2) return;
  int best = 0, best_matches = unshifted;
  for (int shift = 1; shift <= max_shift && shift < columns; ++shift) {
    int m = matches(shift);
    if (m > best_matches) best = shift, best_matches = m;
  }
  if (best == 0 || best_matches - unshifted < columns / 4) return;

  // The cells that come in at the terminal's right edge take the current background: the border's.
  move_to(layout_.top + r, layout_.left, out);
  set_colours(false, 0, true, border_, out);
  out += "\x1B[";
  if (best > 1) append_number(out, best);
  out += 'P';
  Cell* row = shown_.data() + static_cast<std::size_t>(r) * columns;
  for (int c = 0; c < columns; ++c)
    row[c] = c + best < columns ? row[c + best] : Cell{border_, border_};
}

void CellScreen::update(const std::vector<Cell>& next, std::string& out) {
  if (!cleared_) {
    // The border around the picture is black, as the VGA's was, whatever the terminal's own
    // background; terminals clear with the current background colour.
    const Colour black = terminal_colour({}, mode_);
    out += "\x1B[0m";
    fg_known_ = bg_known_ = false;
    set_colours(false, 0, true, black, out);
    out += "\x1B[2J";
    cursor_row_ = cursor_column_ = -1;
    cleared_ = true;
    border_ = black;
    shown_.assign(next.size(), Cell{border_, border_});
    known_ = true;
  }
  const int columns = layout_.columns;
  for (int r = 0; r < layout_.rows; ++r) {
    shift_row_if_scrolled(r, next, out);
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns + c;
      const Cell cell = next[i];
      if (known_ && shown_[i] == cell) continue;
      move_to(layout_.top + r, layout_.left + c, out);
      if (cell.top == cell.bottom) {
        if (bg_known_ && bg_ == cell.top) {
          out += ' ';
        } else if (fg_known_ && fg_ == cell.top) {
          out += full_block;
        } else {
          set_colours(false, 0, true, cell.top, out);
          out += ' ';
        }
      } else {
        // The upper half block in the top's colour over the bottom's, or the lower half block the
        // other way round, whichever needs fewer colour changes.
        auto changes = [&](Colour fg, Colour bg) {
          return !(fg_known_ && fg_ == fg) + !(bg_known_ && bg_ == bg);
        };
        if (changes(cell.bottom, cell.top) < changes(cell.top, cell.bottom)) {
          set_colours(true, cell.bottom, true, cell.top, out);
          out += lower_half;
        } else {
          set_colours(true, cell.top, true, cell.bottom, out);
          out += upper_half;
        }
      }
      // The last column leaves the cursor waiting to wrap: its position is then not to be relied
      // on.
      if (++cursor_column_ >= terminal_columns_) cursor_row_ = cursor_column_ = -1;
    }
  }
  shown_ = next;
  known_ = true;
}

}  // namespace terminal
