#include "hosts/callers/glyph_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_screen.h"

namespace {

using callers::Charset;
using callers::ColourForm;
using callers::Dialect;
using callers::GlyphCell;
using callers::Grid;
namespace glyph = callers::glyph;

constexpr uint32_t unknown_colour = 0xFFFFFFFFu;  // the terminal's own default

// A terminal that knows only what the writer may send: CUP, ED 2, autowrap on and off, SGR of
// the dialect's forms and CTerm's CSI t colours, and printing in the dialect's charset. Anything
// else, a cursor off the screen, or a print that would wrap or scroll, is an error.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows, Dialect dialect)
      : columns_(columns),
        rows_(rows),
        d_(dialect),
        screen_(static_cast<std::size_t>(columns) * rows, GlyphCell{'#', 0xABCDEF, 0xFEDCBA}) {}

  void play(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && error_.empty()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        fail("control byte " + std::to_string(b));
      } else if (d_.charset == Charset::cp437) {
        print(b);
        ++i;
      } else {
        i = utf8(bytes, i);
      }
    }
  }

  const std::string& error() const { return error_; }
  const GlyphCell& at(int row, int column) const {
    return screen_[static_cast<std::size_t>(row) * columns_ + column];
  }

 private:
  void fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

  std::size_t sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      fail("ESC not followed by [");
      return bytes.size();
    }
    i += 2;
    bool private_mode = false;
    if (i < bytes.size() && bytes[i] == '?') {
      private_mode = true;
      ++i;
    }
    std::vector<int> p;
    std::string number;
    while (i < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        p.push_back(number.empty() ? -1 : std::stoi(number));
        number.clear();
      } else {
        number += bytes[i];
        if (number.size() > 6) fail("a parameter too long");
      }
      ++i;
    }
    p.push_back(number.empty() ? -1 : std::stoi(number));
    if (i >= bytes.size()) {
      fail("a sequence cut short");
      return i;
    }
    const char final = bytes[i++];
    if (private_mode) {
      if (p.size() == 1 && p[0] == 7 && (final == 'l' || final == 'h')) {
        autowrap_ = final == 'h';
      } else {
        fail("private mode sequence");
      }
      return i;
    }
    switch (final) {
      case 'H':
        cup(p);
        break;
      case 'J':
        if (p.size() != 1 || p[0] != 2) fail("ED other than 2");
        for (GlyphCell& c : screen_) c = {glyph::space, fg(), bg()};
        break;
      case 'm':
        sgr(p);
        break;
      case 't':
        if (d_.colours != ColourForm::cterm_24bit) fail("CSI t in another colour form");
        if (p.size() != 4 || (p[0] != 0 && p[0] != 1)) fail("CSI t not 0 or 1;R;G;B");
        for (std::size_t k = 1; k < p.size(); ++k) {
          if (p[k] < 0 || p[k] > 255) fail("a component out of range");
        }
        if (error_.empty()) (p[0] == 1 ? fg_ : bg_) = uint32_t(p[1] << 16 | p[2] << 8 | p[3]);
        break;
      default:
        fail(std::string("unexpected final byte ") + final);
    }
    return i;
  }

  void cup(const std::vector<int>& p) {
    if (p.size() > 2) fail("CUP with more than two parameters");
    const int row = p[0] < 0 ? 1 : p[0], column = p.size() < 2 || p[1] < 0 ? 1 : p[1];
    if (row < 1 || column < 1 || row > rows_ || column > columns_) {
      fail("CUP off the screen to " + std::to_string(row) + ";" + std::to_string(column));
    }
    row_ = row - 1;
    column_ = column - 1;
  }

  // SGR as an ANSI-BBS terminal takes it on code page 437 (bold is the bright foreground, blink
  // the bright background with iCE colours), or as an xterm-like one on UTF-8.
  void sgr(const std::vector<int>& p) {
    constexpr int pc_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const bool cp437 = d_.charset == Charset::cp437;
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int n = p[k] < 0 ? 0 : p[k];
      if (d_.colours != ColourForm::ansi16 && n != 0 && n != 38 && n != 48) {
        fail("SGR " + std::to_string(n) + " in a 24-bit form");
      }
      if (n == 0) {
        bold_ = blink_ = false;
        fg_ = bg_ = unknown_colour;
      } else if (n == 1 && cp437) {
        bold_ = true;
      } else if (n == 5 && cp437 && d_.ice) {
        blink_ = true;
      } else if (n >= 30 && n <= 37) {
        fg_ = uint32_t(pc_of[n - 30]);
      } else if (n >= 40 && n <= 47) {
        bg_ = uint32_t(pc_of[n - 40]);
      } else if (n >= 90 && n <= 97 && !cp437) {
        fg_ = uint32_t(8 + pc_of[n - 90]);
      } else if (n >= 100 && n <= 107 && !cp437) {
        bg_ = uint32_t(8 + pc_of[n - 100]);
      } else if ((n == 38 || n == 48) && d_.colours == ColourForm::sgr_24bit) {
        if (k + 4 >= p.size() || p[k + 1] != 2) {
          fail("38/48 not ;2;R;G;B");
          return;
        }
        for (int c = 2; c <= 4; ++c) {
          if (p[k + c] < 0 || p[k + c] > 255) fail("a component out of range");
        }
        (n == 38 ? fg_ : bg_) = uint32_t(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
        k += 4;
      } else {
        fail("SGR " + std::to_string(n) + " not of this dialect");
      }
    }
  }

  uint32_t fg() const {
    if (d_.colours != ColourForm::ansi16 || fg_ == unknown_colour) return fg_;
    return bold_ && fg_ < 8 ? fg_ + 8 : fg_;
  }
  uint32_t bg() const {
    if (d_.colours != ColourForm::ansi16 || bg_ == unknown_colour) return bg_;
    return blink_ && bg_ < 8 ? bg_ + 8 : bg_;
  }

  std::size_t utf8(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const int length = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) {
      fail("not UTF-8");
      return bytes.size();
    }
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next >> 6 != 2) fail("not UTF-8");
      c = c << 6 | (next & 0x3F);
    }
    uint8_t code = 0x20;
    if (c != U' ' && !support::code_page_437_code(c, code)) fail("not in code page 437");
    print(code);
    return i + length;
  }

  void print(uint8_t code) {
    if (row_ < 0) {
      fail("printing with the cursor nowhere");
      return;
    }
    if (autowrap_ && row_ == rows_ - 1 && column_ == columns_ - 1) {
      fail("the bottom right cell written with autowrap on: the screen could scroll");
    }
    screen_[static_cast<std::size_t>(row_) * columns_ + column_] = {code, fg(), bg()};
    if (column_ < columns_ - 1) {
      ++column_;
    } else if (autowrap_) {
      column_ = 0;
      if (++row_ == rows_) fail("scrolled");
    }
  }

  int columns_, rows_;
  Dialect d_;
  std::vector<GlyphCell> screen_;
  int row_ = -1, column_ = 0;
  bool autowrap_ = true, bold_ = false, blink_ = false;
  uint32_t fg_ = unknown_colour, bg_ = unknown_colour;
  std::string error_;
};

// What shows of a cell on a screen: a space has no foreground, a full block no background.
bool looks_the_same(const GlyphCell& screen, const GlyphCell& want) {
  return screen.glyph == want.glyph && (want.glyph == glyph::space || screen.fg == want.fg) &&
         (want.glyph == glyph::full_block || screen.bg == want.bg);
}

// The screen against the grid, border cells black; the first few differences as text.
std::string differences(const ModelTerminal& term, const Grid& grid) {
  std::string out;
  int count = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const terminal::Layout& l = grid.layout;
      const int r = row - l.top, c = column - l.left;
      const bool inside = r >= 0 && c >= 0 && r < l.rows && c < l.columns;
      const GlyphCell want = inside ? grid.cells[std::size_t(r) * l.columns + c] : GlyphCell{};
      const GlyphCell& got = term.at(row, column);
      if (looks_the_same(got, want)) continue;
      if (count++ < 4) {
        out += " at " + std::to_string(row) + ";" + std::to_string(column) + " got " +
               std::to_string(got.glyph) + "/" + std::to_string(got.fg) + "/" +
               std::to_string(got.bg) + " wanted " + std::to_string(want.glyph) + "/" +
               std::to_string(want.fg) + "/" + std::to_string(want.bg);
      }
    }
  }
  if (count > 4) out += " and " + std::to_string(count - 4) + " more";
  return out;
}

// Every charset, colour form and iCE setting there is.
std::vector<Dialect> all_dialects() {
  std::vector<Dialect> dialects;
  for (Charset charset : {Charset::cp437, Charset::utf8}) {
    for (ColourForm form : {ColourForm::ansi16, ColourForm::sgr_24bit, ColourForm::cterm_24bit}) {
      for (bool ice : {false, true}) dialects.push_back({charset, form, ice});
    }
  }
  return dialects;
}

std::string name(const Dialect& d) {
  static const char* forms[] = {"ansi16", "sgr_24bit", "cterm_24bit"};
  return std::string(d.charset == Charset::cp437 ? "cp437 " : "utf8 ") +
         forms[static_cast<int>(d.colours)] + (d.ice ? " ice" : "");
}

// Random cells such as the dialect shows: sixteen colours (backgrounds below 8 where code page
// 437 has no iCE colours) or 24-bit ones, mostly from a few so that runs of one colour occur.
class Cells {
 public:
  Cells(const Dialect& d, uint32_t seed) : d_(d), random_(seed) {}
  GlyphCell operator()() {
    static constexpr uint8_t glyphs[] = {glyph::space,
                                         glyph::light_shade,
                                         glyph::medium_shade,
                                         glyph::dark_shade,
                                         glyph::full_block,
                                         glyph::lower_half,
                                         glyph::upper_half,
                                         'A',
                                         0xC4,
                                         0x01};
    const uint8_t g = glyphs[random_() % (sizeof glyphs)];
    return {g, colour(false), colour(true)};
  }

 private:
  uint32_t colour(bool background) {
    if (d_.colours == ColourForm::ansi16) {
      const bool dim = background && d_.charset == Charset::cp437 && !d_.ice;
      return random_() % (dim ? 8 : 16);
    }
    static constexpr uint32_t few[] = {0x000000, 0xFFFFFF, 0x123456, 0x808080};
    return random_() % 3 ? few[random_() % 4] : random_() & 0xFFFFFF;
  }
  Dialect d_;
  std::mt19937 random_;
};

Grid grid_of(int columns, int rows, Cells& cells) {
  Grid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.layout = terminal::fit(columns, rows);
  grid.cells.resize(std::size_t(grid.layout.columns) * grid.layout.rows);
  for (GlyphCell& c : grid.cells) c = cells();
  return grid;
}

// Code page 437's pictures of control codes do not survive as bytes; the model shows spaces.
void without_control_pictures(Grid& grid, const Dialect& d) {
  if (d.charset != Charset::cp437) return;
  for (GlyphCell& c : grid.cells) {
    if (c.glyph < 0x20) c.glyph = glyph::space;
  }
}

// Sequences of grids, each played on one terminal after the other: a first whole screen, then
// few changes, many, none, every cell, and a new size; the screen always ends as the grid.
TEST(WriteChanges, ScreensEndAsTheGrid) {
  for (const Dialect& d : all_dialects()) {
    Cells cells(d, 7);
    std::mt19937 random(11);
    struct Size {
      int columns, rows;
    };
    for (Size size : {Size{80, 25}, Size{132, 50}, Size{17, 3}, Size{1, 1}}) {
      ModelTerminal term(size.columns, size.rows, d);
      Grid shown = grid_of(size.columns, size.rows, cells);
      std::string bytes;
      callers::write_changes(nullptr, shown, d, bytes);
      term.play(bytes);
      without_control_pictures(shown, d);
      ASSERT_EQ(term.error(), "") << name(d);
      ASSERT_EQ(differences(term, shown), "") << name(d) << " first screen";
      for (int step = 0; step < 24; ++step) {
        Grid next = shown;
        const int changes = step % 4 == 0   ? 0
                            : step % 4 == 1 ? 1 + int(random() % 5)
                            : step % 4 == 2 ? int(next.cells.size() / 3)
                                            : int(next.cells.size() * 2);
        for (int k = 0; k < changes; ++k) next.cells[random() % next.cells.size()] = cells();
        bytes.clear();
        callers::write_changes(&shown, next, d, bytes);
        term.play(bytes);
        without_control_pictures(next, d);
        ASSERT_EQ(term.error(), "") << name(d) << " step " << step;
        ASSERT_EQ(differences(term, next), "")
            << name(d) << " step " << step << " of " << size.columns << 'x' << size.rows;
        shown = next;
      }
    }
    // Another size on the same terminal: everything again, the border black.
    ModelTerminal term(80, 25, d);
    Grid big = grid_of(80, 25, cells), small = grid_of(40, 25, cells);
    small.columns = 80;
    small.layout.left = 20;
    std::string bytes;
    callers::write_changes(nullptr, big, d, bytes);
    callers::write_changes(&big, small, d, bytes);
    term.play(bytes);
    without_control_pictures(small, d);
    ASSERT_EQ(term.error(), "") << name(d);
    EXPECT_EQ(differences(term, small), "") << name(d) << " after a new layout";
  }
}

// The writing's start and what it costs: a whole screen clears and turns autowrap off first; a
// grid that looks the same writes nothing (not even colours); one cell writes a move, its
// colours and its glyph, nothing more.
TEST(WriteChanges, WhatAWritingCosts) {
  struct Case {
    Dialect dialect;
    std::size_t one_cell_at_most;
  };
  const Case cases[] = {
      {{Charset::cp437, ColourForm::ansi16, true}, 24},
      {{Charset::cp437, ColourForm::ansi16, false}, 24},
      {{Charset::utf8, ColourForm::ansi16, false}, 26},
      {{Charset::utf8, ColourForm::sgr_24bit, false}, 52},
      {{Charset::cp437, ColourForm::cterm_24bit, false}, 54},
  };
  for (const Case& c : cases) {
    Cells cells(c.dialect, 3);
    Grid shown = grid_of(80, 25, cells);
    std::string bytes;
    callers::write_changes(nullptr, shown, c.dialect, bytes);
    EXPECT_EQ(bytes.rfind("\x1B[?7l\x1B[0m\x1B[2J", 0), 0u) << name(c.dialect);

    Grid same = shown;
    for (GlyphCell& cell : same.cells) {
      if (cell.glyph == glyph::space) cell.fg ^= 1;  // shows nothing
      if (cell.glyph == glyph::full_block) cell.bg ^= 1;
    }
    bytes.clear();
    callers::write_changes(&shown, same, c.dialect, bytes);
    EXPECT_EQ(bytes, "") << name(c.dialect);

    Grid one = shown;
    GlyphCell& changed = one.cells[one.cells.size() - 1];
    changed = {glyph::medium_shade, changed.fg ^ 13, changed.bg ^ 5};
    bytes.clear();
    callers::write_changes(&shown, one, c.dialect, bytes);
    EXPECT_GT(bytes.size(), 0u) << name(c.dialect);
    EXPECT_LE(bytes.size(), c.one_cell_at_most) << name(c.dialect) << ": " << bytes.substr(1);
  }
}

// A row of one colour with a cell changed every third column: the gaps are rewritten rather
// than jumped, which takes half the bytes of a move to each change.
TEST(WriteChanges, ShortGapsRewrittenNotJumped) {
  const Dialect d{Charset::cp437, ColourForm::ansi16, false};
  Grid shown;
  shown.columns = 80;
  shown.rows = 25;
  shown.layout = {0, 0, 80, 25};
  shown.cells.assign(80 * 25, GlyphCell{glyph::space, 0, 1});
  Grid next = shown;
  for (int column = 10; column < 70; column += 3) {
    next.cells[5 * 80 + column] = {glyph::full_block, 14, 0};
  }
  std::string bytes;
  callers::write_changes(&shown, next, d, bytes);
  std::size_t moves = 0;
  for (std::size_t at = bytes.find('H'); at != std::string::npos; at = bytes.find('H', at + 1)) {
    ++moves;
  }
  EXPECT_EQ(moves, 1u) << bytes.substr(1);
  EXPECT_LT(bytes.size(), 100u) << bytes.substr(1);
  ModelTerminal term(80, 25, d);
  std::string whole;
  callers::write_changes(nullptr, shown, d, whole);
  term.play(whole + bytes);
  ASSERT_EQ(term.error(), "");
  EXPECT_EQ(differences(term, next), "");
}

// Grids that do not hold together (fewer cells than their layout, a layout past the terminal's
// edge) are written only inside the terminal, never with a move off it.
TEST(WriteChanges, GridsThatDoNotFit) {
  for (const Dialect& d : all_dialects()) {
    Cells cells(d, 5);
    Grid grid = grid_of(40, 12, cells);
    grid.layout = {30, 8, 40, 12};
    Grid short_grid = grid;
    short_grid.cells.resize(grid.cells.size() / 2);
    Grid changed = grid;
    for (GlyphCell& c : changed.cells) c = cells();
    ModelTerminal term(40, 12, d);
    std::string bytes;
    callers::write_changes(nullptr, short_grid, d, bytes);
    callers::write_changes(nullptr, grid, d, bytes);
    callers::write_changes(&grid, changed, d, bytes);
    term.play(bytes);
    EXPECT_EQ(term.error(), "") << name(d);
  }
}

}  // namespace
