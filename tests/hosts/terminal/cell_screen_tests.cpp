#include "hosts/terminal/cell_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using terminal::Cell;
using terminal::Colour;
using terminal::ColourMode;
using terminal::Layout;

// Plays the bytes CellScreen writes on a small model of a terminal: cursor positioning, cursor
// forward, colours, clearing and the three block characters, no autowrap.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

  void play(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1B') {
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t end = i + 2;
        while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        csi(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end + 1;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x80") {
        put({fg_, bg_});
        i += 3;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x84") {
        put({bg_, fg_});
        i += 3;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x88") {
        put({fg_, fg_});
        i += 3;
      } else {
        ASSERT_EQ(bytes[i], ' ') << "at byte " << i;
        put({bg_, bg_});
        i += 1;
      }
    }
  }

  Cell at(int row, int column) const { return cells_[row * columns_ + column]; }

 private:
  void put(Cell c) {
    ASSERT_TRUE(row_ >= 0 && row_ < rows_ && column_ >= 0 && column_ < columns_)
        << "drawn outside the terminal at " << row_ << ',' << column_;
    cells_[row_ * columns_ + column_] = c;
    if (column_ < columns_ - 1) ++column_;  // without autowrap the last column is overwritten
  }

  void csi(const std::string& parameters, char final) {
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= parameters.size()) {
      std::size_t semicolon = parameters.find(';', start);
      if (semicolon == std::string::npos) semicolon = parameters.size();
      std::string n = parameters.substr(start, semicolon - start);
      numbers.push_back(n.empty() ? 0 : std::stoi(n));
      start = semicolon + 1;
    }
    switch (final) {
      case 'H':
        row_ = numbers[0] - 1, column_ = numbers[1] - 1;
        break;
      case 'C':
        column_ = std::min(columns_ - 1, column_ + std::max(1, numbers[0]));
        break;
      case 'P': {  // the row from the cursor on moves left; blanks in the background come in
        int n = std::max(1, numbers[0]);
        Cell* row = cells_.data() + row_ * columns_;
        for (int c = column_; c < columns_; ++c) {
          row[c] = c + n < columns_ ? row[c + n] : Cell{bg_, bg_};
        }
        break;
      }
      case 'J':
        ASSERT_EQ(numbers[0], 2);
        for (Cell& c : cells_) c = {bg_, bg_};
        break;
      case 'm':
        for (std::size_t i = 0; i < numbers.size(); ++i) {
          if (numbers[i] == 0) {
            fg_ = bg_ = 0xDEFA17;  // the terminal's own colours
          } else if (numbers[i] == 38 || numbers[i] == 48) {
            Colour c = numbers[i + 1] == 5
                           ? Colour(numbers[i + 2])
                           : Colour(numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]);
            (numbers[i] == 38 ? fg_ : bg_) = c;
            i += numbers[i + 1] == 5 ? 2 : 4;
          } else {
            FAIL() << "unexpected SGR " << numbers[i];
          }
        }
        break;
      default:
        FAIL() << "unexpected CSI " << final;
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  Colour fg_ = 0xDEFA17, bg_ = 0xDEFA17;
};

void expect_shows(const ModelTerminal& t, const Layout& l, const std::vector<Cell>& cells,
                  int terminal_columns, int terminal_rows, Colour border) {
  for (int r = 0; r < terminal_rows; ++r) {
    for (int c = 0; c < terminal_columns; ++c) {
      bool inside = r >= l.top && r < l.top + l.rows && c >= l.left && c < l.left + l.columns;
      Cell want = inside ? cells[(r - l.top) * l.columns + (c - l.left)] : Cell{border, border};
      ASSERT_EQ(t.at(r, c), want) << "cell " << r << ',' << c;
    }
  }
}

TEST(CellScreen, RandomFramesEndUpOnTheTerminalExactly) {
  const int columns = 23, rows = 9;
  // Touching the right edge, and with a border to its right.
  for (Layout layout : {Layout{2, 1, 21, 8}, Layout{1, 0, 18, 8}}) {
    for (ColourMode mode : {ColourMode::true_colour, ColourMode::xterm_256}) {
      terminal::CellScreen screen;
      screen.reset(columns, rows, layout, mode);
      ModelTerminal terminal(columns, rows);
      std::mt19937 random(3);
      const Colour black = terminal::terminal_colour({}, mode);
      const Colour palette[] = {black, 0x112233, 0xFFFFFF, 0x0000AA, 0x3F3FFF};
      auto any = [&] { return Cell{palette[random() % 5], palette[random() % 5]}; };
      std::vector<Cell> cells(layout.columns * layout.rows, Cell{black, black});
      for (int frame = 0; frame < 300; ++frame) {
        // A few cells change each frame, sometimes many, and some rows scroll left as the
        // scroller's band does.
        int changes = frame % 10 == 0 ? 100 : random() % 6;
        for (int n = 0; n < changes; ++n) cells[random() % cells.size()] = any();
        if (frame % 3 == 0) {
          int shift = 1 + random() % 3;
          for (int r = 2; r < 5; ++r) {
            Cell* row = cells.data() + r * layout.columns;
            for (int c = 0; c < layout.columns; ++c) {
              row[c] = c + shift < layout.columns ? row[c + shift] : any();
            }
          }
        }
        std::string out;
        screen.update(cells, out);
        terminal.play(out);
        expect_shows(terminal, layout, cells, columns, rows, black);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(CellScreen, AScrolledRowMovesInsteadOfBeingRewritten) {
  Layout layout{3, 0, 40, 1};
  terminal::CellScreen screen;
  screen.reset(50, 1, layout, ColourMode::true_colour);
  std::vector<Cell> cells(40);
  for (int c = 0; c < 40; ++c) cells[c] = {Colour(c * 0x10101), Colour(0x0000FF - c)};
  std::string out;
  screen.update(cells, out);
  const std::size_t full = out.size();
  cells.erase(cells.begin(), cells.begin() + 2);
  cells.push_back({1, 2});
  cells.push_back({3, 4});
  out.clear();
  screen.update(cells, out);
  EXPECT_NE(out.find("\x1B[2P"), std::string::npos) << out;
  EXPECT_LT(out.size(), full / 5);
}

TEST(CellScreen, WritesOnlyWhatChanged) {
  Layout layout{0, 0, 10, 4};
  terminal::CellScreen screen;
  screen.reset(10, 4, layout, ColourMode::true_colour);
  std::vector<Cell> cells(40, Cell{0, 0});
  std::string out;
  screen.update(cells, out);
  EXPECT_EQ(out, "\x1B[0m\x1B[48;2;0;0;0m\x1B[2J");  // black already
  out.clear();
  screen.update(cells, out);
  EXPECT_EQ(out, "");
  cells[2 * 10 + 3] = {0xFFFFFF, 0};
  screen.update(cells, out);
  EXPECT_EQ(out, "\x1B[3;4H\x1B[38;2;255;255;255m\xE2\x96\x80");
  out.clear();
  // Two cells further along the same row: a cursor step, no colour change.
  cells[2 * 10 + 6] = {0xFFFFFF, 0};
  screen.update(cells, out);
  EXPECT_EQ(out, "\x1B[2C\xE2\x96\x80");
  out.clear();
  // The white under the black: the lower half block needs no new colours.
  cells[2 * 10 + 7] = {0, 0xFFFFFF};
  screen.update(cells, out);
  EXPECT_EQ(out, "\xE2\x96\x84");
}

TEST(CellScreen, AResetRedrawsEverything) {
  Layout layout{0, 0, 2, 1};
  terminal::CellScreen screen;
  screen.reset(2, 1, layout, ColourMode::xterm_256);
  std::vector<Cell> cells = {{21, 21}, {21, 21}};
  std::string first, again;
  screen.update(cells, first);
  screen.reset(2, 1, layout, ColourMode::xterm_256);
  screen.update(cells, again);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first, "\x1B[0m\x1B[48;5;16m\x1B[2J\x1B[1;1H\x1B[48;5;21m  ");
}

}  // namespace
