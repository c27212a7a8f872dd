#include "hosts/callers/glyph_writer.h"

#include "hosts/callers/decimal.h"
#include "support/text_screen.h"
#include "support/utf8.h"

namespace callers {
namespace {

// The PC's colour order (blue first) to ANSI's (red first); its own inverse.
constexpr uint32_t ansi_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Beyond this many unchanged cells a cursor move always costs less than rewriting them.
constexpr int longest_rewrite = 12;

const GlyphCell black{};

// What shows of a cell: a space's foreground and a full block's background do not.
bool shows_foreground(uint8_t g) {
  return g != glyph::space;
}
bool shows_background(uint8_t g) {
  return g != glyph::full_block;
}

bool same_on_screen(const GlyphCell& a, const GlyphCell& b) {
  return a.glyph == b.glyph && (!shows_foreground(a.glyph) || a.fg == b.fg) &&
         (!shows_background(a.glyph) || a.bg == b.bg);
}

// The terminal's colours as this writing has set them. Unknown until the first cell.
struct Pen {
  bool known = false;
  uint32_t fg = 0, bg = 0;  // as in the cells, masked to 0-15 for ansi16
};

class Writer {
 public:
  Writer(const Dialect& dialect, std::string& out) : d_(dialect), out_(out) {}

  void move(int row, int column) {
    append_move(row, column, out_);
    row_ = row;
    column_ = column;
  }

  // The cell at the cursor, which moves on; where it cannot (the last column), it is not known.
  void cell(const GlyphCell& c, int terminal_columns) {
    set_colours(c, pen_, out_);
    append_glyph(c.glyph, out_);
    if (++column_ >= terminal_columns) row_ = -1;
  }

  // Gets the cursor to (row, column): by rewriting the unchanged cells up to there, from cells
  // (the row's, its first at column cells_left), where that is no longer than a move.
  void reach(int row, int column, const GlyphCell* cells, int cells_left) {
    if (row_ == row && column_ == column) return;
    const int gap = column - column_;
    if (row_ == row && gap > 0 && gap <= longest_rewrite && column_ >= cells_left) {
      scratch_.clear();
      append_move(row, column, scratch_);
      const std::size_t move_bytes = scratch_.size();
      scratch_.clear();
      Pen pen = pen_;
      for (int c = column_; c < column && scratch_.size() <= move_bytes; ++c) {
        set_colours(cells[c - cells_left], pen, scratch_);
        append_glyph(cells[c - cells_left].glyph, scratch_);
      }
      // Even, the rewriting wins: it leaves the colours of the cells around, which the cells
      // after them tend to need again.
      if (scratch_.size() <= move_bytes) {
        out_ += scratch_;
        pen_ = pen;
        column_ = column;
        return;
      }
    }
    move(row, column);
  }

 private:
  static void append_move(int row, int column, std::string& out) {
    out += "\x1B[";
    append_number(static_cast<unsigned>(row + 1), out);
    if (column > 0) {
      out += ';';
      append_number(static_cast<unsigned>(column + 1), out);
    }
    out += 'H';
  }

  void append_glyph(uint8_t g, std::string& out) const {
    // Code page 437's pictures of the control codes cannot be sent as those codes.
    if (d_.charset == Charset::cp437) {
      out += g < 0x20 || g == 0x7F ? ' ' : static_cast<char>(g);
    } else {
      support::append_utf8(g == 0 ? U' ' : support::code_page_437(g), out);
    }
  }

  static void parameter(unsigned n, bool& first, std::string& out) {
    out += first ? "\x1B[" : ";";
    first = false;
    append_number(n, out);
  }

  void set_colours(const GlyphCell& c, Pen& pen, std::string& out) const {
    const bool fg_shows = shows_foreground(c.glyph), bg_shows = shows_background(c.glyph);
    if (d_.colours == ColourForm::ansi16) {
      // What stays as it is where it does not show, or comes from the cell where unknown.
      const uint32_t fg = fg_shows || !pen.known ? c.fg & 15 : pen.fg;
      const uint32_t bg = bg_shows || !pen.known ? c.bg & 15 : pen.bg;
      if (pen.known && fg == pen.fg && bg == pen.bg) return;
      bool first = true;
      if (d_.charset == Charset::cp437) {
        // Bright foregrounds are bold, bright backgrounds blink (iCE colours' bright paper);
        // ANSI.SYS turns either off only with everything.
        const bool bold = fg >= 8, blink = d_.ice && bg >= 8;
        const bool was_bold = pen.fg >= 8, was_blink = d_.ice && pen.bg >= 8;
        const bool reset = !pen.known || (was_bold && !bold) || (was_blink && !blink);
        if (reset) parameter(0, first, out);
        if (bold && (reset || !was_bold)) parameter(1, first, out);
        if (blink && (reset || !was_blink)) parameter(5, first, out);
        if (reset || (fg & 7) != (pen.fg & 7)) parameter(30 + ansi_of[fg & 7], first, out);
        if (reset || (bg & 7) != (pen.bg & 7)) parameter(40 + ansi_of[bg & 7], first, out);
      } else {
        if (!pen.known) parameter(0, first, out);
        if (!pen.known || fg != pen.fg)
          parameter((fg >= 8 ? 90 : 30) + ansi_of[fg & 7], first, out);
        if (!pen.known || bg != pen.bg) {
          parameter((bg >= 8 ? 100 : 40) + ansi_of[bg & 7], first, out);
        }
      }
      if (!first) out += 'm';
      pen = {true, fg, bg};
      return;
    }
    const uint32_t fg = (fg_shows || !pen.known ? c.fg : pen.fg) & 0xFFFFFF;
    const uint32_t bg = (bg_shows || !pen.known ? c.bg : pen.bg) & 0xFFFFFF;
    const bool set_fg = !pen.known || fg != pen.fg, set_bg = !pen.known || bg != pen.bg;
    if (d_.colours == ColourForm::sgr_24bit) {
      bool first = true;
      if (!pen.known) parameter(0, first, out);
      for (int which = 0; which < 2; ++which) {
        if (!(which == 0 ? set_fg : set_bg)) continue;
        const uint32_t colour = which == 0 ? fg : bg;
        parameter(which == 0 ? 38 : 48, first, out);
        parameter(2, first, out);
        parameter(colour >> 16, first, out);
        parameter(colour >> 8 & 0xFF, first, out);
        parameter(colour & 0xFF, first, out);
      }
      if (!first) out += 'm';
    } else {
      if (!pen.known) out += "\x1B[0m";
      for (int which = 0; which < 2; ++which) {
        if (!(which == 0 ? set_fg : set_bg)) continue;
        const uint32_t colour = which == 0 ? fg : bg;
        bool first = true;
        parameter(which == 0 ? 1 : 0, first, out);
        parameter(colour >> 16, first, out);
        parameter(colour >> 8 & 0xFF, first, out);
        parameter(colour & 0xFF, first, out);
        out += 't';
      }
    }
    pen = {true, fg, bg};
  }

  const Dialect& d_;
  std::string& out_;
  Pen pen_;
  int row_ = -1, column_ = -1;  // the cursor; row -1 where it is not known
  std::string scratch_;
};

// The cell of next at a terminal position: the picture's inside the layout, black elsewhere.
const GlyphCell& cell_at(const Grid& grid, int row, int column) {
  const terminal::Layout& l = grid.layout;
  const int r = row - l.top, c = column - l.left;
  if (r < 0 || c < 0 || r >= l.rows || c >= l.columns) return black;
  const std::size_t i = static_cast<std::size_t>(r) * l.columns + c;
  return i < grid.cells.size() ? grid.cells[i] : black;
}

bool same_frame(const Grid& a, const Grid& b) {
  return a.columns == b.columns && a.rows == b.rows && a.layout == b.layout &&
         a.cells.size() == b.cells.size();
}

}  // namespace

void write_changes(const Grid* shown, const Grid& next, const Dialect& dialect, std::string& out) {
  Writer writer(dialect, out);
  if (shown == nullptr || !same_frame(*shown, next)) {
    // Autowrap off for good (the session turns it back on at the end), so that writing the
    // last column, the bottom right cell too, never scrolls the screen.
    out += "\x1B[?7l\x1B[0m\x1B[2J";
    for (int row = 0; row < next.rows; ++row) {
      writer.move(row, 0);
      for (int column = 0; column < next.columns; ++column) {
        writer.cell(cell_at(next, row, column), next.columns);
      }
    }
    return;
  }
  // Only the layout's cells can differ; those of it outside the terminal are never written.
  const terminal::Layout& l = next.layout;
  const int first_column = l.left < 0 ? 0 : l.left;
  const int end_column = l.left + l.columns < next.columns ? l.left + l.columns : next.columns;
  for (int r = 0; r < l.rows; ++r) {
    const int row = l.top + r;
    if (row < 0 || row >= next.rows) continue;
    const std::size_t line = static_cast<std::size_t>(r) * l.columns;
    if (line + l.columns > next.cells.size()) break;
    const GlyphCell* was = shown->cells.data() + line;
    const GlyphCell* now = next.cells.data() + line;
    for (int column = first_column; column < end_column; ++column) {
      const int c = column - l.left;
      if (same_on_screen(was[c], now[c])) continue;
      writer.reach(row, column, now, l.left);
      writer.cell(now[c], next.columns);
    }
  }
}

}  // namespace callers
