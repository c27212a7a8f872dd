#include "hosts/terminal/picture.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "vpc/virtual_pc.h"

namespace {

using terminal::Cell;
using terminal::Colour;
using terminal::ColourMode;
using terminal::Layout;
using terminal::Rgb;

TEST(Xterm256, KnownColours) {
  struct Case {
    Rgb colour;
    uint8_t index;
  };
  for (Case c : {Case{{0, 0, 0}, 16},
                 {{255, 255, 255}, 231},
                 {{255, 0, 0}, 196},
                 {{0, 0, 255}, 21},
                 {{0, 0, 130}, 18},  // 135 is the nearest cube level above 115
                 {{0, 0, 100}, 17},
                 {{128, 128, 128}, 244},  // the grey ramp beats the cube's 135
                 {{95, 95, 95}, 59},      // exactly on the cube
                 {{8, 8, 8}, 232},
                 {{3, 3, 3}, 16},
                 {{238, 238, 238}, 255},
                 {{250, 250, 250}, 231},
                 {{40, 60, 200}, 26}}) {
    EXPECT_EQ(terminal::xterm_index(c.colour), c.index)
        << int(c.colour.r) << ',' << int(c.colour.g) << ',' << int(c.colour.b);
  }
}

TEST(Xterm256, EveryEntryPastTheFirstSixteenMapsToItself) {
  for (int i = 16; i < 256; ++i) EXPECT_EQ(terminal::xterm_index(terminal::xterm_colour(i)), i);
}

TEST(Xterm256, NearestOfAllEntries) {
  std::mt19937 random(6);
  for (int n = 0; n < 2000; ++n) {
    Rgb c{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    auto d = [&](Rgb e) {
      return (c.r - e.r) * (c.r - e.r) + (c.g - e.g) * (c.g - e.g) + (c.b - e.b) * (c.b - e.b);
    };
    int best = 1 << 30;
    for (int i = 16; i < 256; ++i) best = std::min(best, d(terminal::xterm_colour(i)));
    EXPECT_EQ(d(terminal::xterm_colour(terminal::xterm_index(c))), best);
  }
}

TEST(ColourMode, OnlyAnAnnouncedTrueColourGetsIt) {
  struct Case {
    const char* colorterm;
    ColourMode mode;
  };
  for (Case c : {Case{"truecolor", ColourMode::true_colour},
                 {"24bit", ColourMode::true_colour},
                 {nullptr, ColourMode::xterm_256},
                 {"", ColourMode::xterm_256},
                 {"yes", ColourMode::xterm_256},
                 {"truecolour", ColourMode::xterm_256}}) {
    EXPECT_EQ(terminal::colour_mode_for(c.colorterm), c.mode)
        << (c.colorterm ? c.colorterm : "unset");
  }
}

TEST(Fit, TerminalSizes) {
  struct Case {
    int columns, rows;
    Layout layout;  // left, top, columns, rows
  };
  for (Case c : {
           Case{320, 100, {0, 0, 320, 100}},    // every pixel
           Case{400, 150, {40, 25, 320, 100}},  // no wider than the detail there is
           Case{160, 50, {0, 0, 160, 50}},
           Case{80, 24, {1, 0, 77, 24}},     // too short for all 80 columns
           Case{200, 50, {20, 0, 160, 50}},  // wide: centred
           Case{1, 1, {0, 0, 1, 1}},
           Case{0, 10, {0, 0, 0, 0}},
           Case{10, 0, {0, 0, 0, 0}},
       }) {
    Layout got = terminal::fit(c.columns, c.rows);
    EXPECT_EQ(got, c.layout) << c.columns << 'x' << c.rows << ": got " << got.left << ',' << got.top
                             << ' ' << got.columns << 'x' << got.rows;
  }
}

TEST(Fit, AlwaysInsideTheTerminalAndInTheVgaProportions) {
  for (int columns = 4; columns <= 400; columns += 7) {
    for (int rows = 3; rows <= 160; rows += 5) {
      Layout l = terminal::fit(columns, rows);
      EXPECT_GE(l.left, 0);
      EXPECT_GE(l.top, 0);
      EXPECT_LE(l.left + l.columns, columns);
      EXPECT_LE(l.top + l.rows, rows);
      EXPECT_LE(l.columns, 320);
      // 320 : 100, within a cell's rounding either way; and as large as fits.
      double aspect = double(l.columns) / l.rows;
      EXPECT_NEAR(aspect, 3.2, 3.2 * (1.0 / l.rows + 1.0 / l.columns) + 1e-9)
          << columns << 'x' << rows;
      EXPECT_TRUE(l.columns == std::min(columns, 320) || l.rows == rows) << columns << 'x' << rows;
    }
  }
}

TEST(BoxFilter, SmallCases) {
  using Taps = std::vector<std::vector<terminal::Tap>>;
  auto same = [](const Taps& a, const Taps& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].size() != b[i].size()) return false;
      for (std::size_t j = 0; j < a[i].size(); ++j) {
        if (a[i][j].source != b[i][j].source || a[i][j].weight != b[i][j].weight) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(same(terminal::box_filter(3, 3), Taps{{{0, 65536}}, {{1, 65536}}, {{2, 65536}}}));
  EXPECT_TRUE(
      same(terminal::box_filter(4, 2), Taps{{{0, 32768}, {1, 32768}}, {{2, 32768}, {3, 32768}}}));
  EXPECT_TRUE(
      same(terminal::box_filter(3, 2), Taps{{{0, 43690}, {1, 21846}}, {{1, 21845}, {2, 43691}}}));
  EXPECT_TRUE(same(terminal::box_filter(2, 4),
                   Taps{{{0, 65536}}, {{0, 65536}}, {{1, 65536}}, {{1, 65536}}}));
  EXPECT_TRUE(
      same(terminal::box_filter(2, 3), Taps{{{0, 65536}}, {{0, 32768}, {1, 32768}}, {{1, 65536}}}));
}

TEST(BoxFilter, WeightsSumToOneAndCoverTheSourceEvenly) {
  for (int source : {1, 7, 200, 320}) {
    for (int output = 1; output <= 400; ++output) {
      auto taps = terminal::box_filter(source, output);
      ASSERT_EQ(taps.size(), std::size_t(output));
      std::vector<uint64_t> received(source, 0);
      for (const auto& list : taps) {
        uint32_t sum = 0;
        for (const terminal::Tap& t : list) {
          ASSERT_LT(t.source, source);
          sum += t.weight;
          received[t.source] += t.weight;
        }
        ASSERT_EQ(sum, 65536u) << source << "->" << output;
      }
      // Every source element counts as much as any other, to within rounding.
      for (uint64_t r : received) {
        EXPECT_NEAR(double(r), 65536.0 * output / source, 2.0 + 1.0 * output / source)
            << source << "->" << output;
      }
    }
  }
}

struct Frame {
  uint8_t indices[320 * 200] = {};
  uint8_t dac[768] = {};
};

TEST(Scaler, FullSizeKeepsEveryPixel) {
  auto frame = std::make_unique<Frame>();
  std::mt19937 random(1);
  for (uint8_t& i : frame->indices) i = random() % 256;
  for (uint8_t& c : frame->dac) c = random() % 64;
  terminal::Scaler scaler;
  scaler.resize(320, 200);
  std::vector<Rgb> out;
  scaler.scale(frame->indices, frame->dac, out);
  ASSERT_EQ(out.size(), 64000u);
  for (int p = 0; p < 64000; ++p) {
    const uint8_t* e = frame->dac + 3 * frame->indices[p];
    ASSERT_EQ(out[p], (Rgb{vpc::widen_six_bits(e[0]), vpc::widen_six_bits(e[1]), vpc::widen_six_bits(e[2])}))
        << p;
  }
}

TEST(Scaler, HalfSizeAveragesFourPixels) {
  auto frame = std::make_unique<Frame>();
  frame->dac[3] = frame->dac[4] = frame->dac[5] = 63;  // entry 1 white
  frame->dac[6] = 63;                                  // entry 2 red
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) frame->indices[y * 320 + x] = x < 160 ? (x + y) % 2 : 2;
  }
  terminal::Scaler scaler;
  scaler.resize(160, 100);
  std::vector<Rgb> out;
  scaler.scale(frame->indices, frame->dac, out);
  // Half the light of white: 255 * (1.055 * 0.5 ^ (1 / 2.4) - 0.055) = 187.5 in sRGB, not 128.
  EXPECT_NEAR(out[0].r, 187.5, 1);  // two black, two white
  EXPECT_EQ(out[0], (Rgb{out[0].r, out[0].r, out[0].r}));
  EXPECT_EQ(out[50 * 160 + 79], out[0]);
  EXPECT_EQ(out[50 * 160 + 80], (Rgb{255, 0, 0}));  // all red
  EXPECT_EQ(out[99 * 160 + 159], (Rgb{255, 0, 0}));
}

TEST(Scaler, OneColourStaysThatColourAtAnySize) {
  auto frame = std::make_unique<Frame>();
  frame->dac[0] = 10, frame->dac[1] = 20, frame->dac[2] = 63;
  Rgb expected{vpc::widen_six_bits(10), vpc::widen_six_bits(20), 255};
  terminal::Scaler scaler;
  for (auto [w, h] : {std::pair{1, 2}, {77, 48}, {160, 100}, {319, 199}, {320, 240}}) {
    scaler.resize(w, h);
    std::vector<Rgb> out;
    scaler.scale(frame->indices, frame->dac, out);
    ASSERT_EQ(out.size(), std::size_t(w * h));
    for (const Rgb& p : out) ASSERT_EQ(p, expected) << w << 'x' << h;
  }
}

TEST(Linear, KnownValuesAndEveryValueBack) {
  EXPECT_EQ(terminal::to_linear(0), 0);
  EXPECT_EQ(terminal::to_linear(255), 65535);
  EXPECT_NEAR(terminal::to_linear(188) / 65535.0, 0.5, 0.003);
  EXPECT_NEAR(terminal::to_linear(10) / 65535.0, 10 / 255.0 / 12.92, 0.0001);  // the straight part
  for (int v = 0; v < 256; ++v) EXPECT_EQ(terminal::from_linear(terminal::to_linear(v)), v);
  for (int l = 1; l < 65536; ++l) ASSERT_GE(terminal::from_linear(l), terminal::from_linear(l - 1));
}

TEST(ToCells, TopAndBottomHalves) {
  std::vector<Rgb> pixels = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};  // 2 x 2
  std::vector<Cell> cells;
  terminal::to_cells(pixels, 2, 1, ColourMode::true_colour, cells);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0], (Cell{0x010000, 0x030000}));
  EXPECT_EQ(cells[1], (Cell{0x020000, 0x040000}));
  terminal::to_cells({{255, 0, 0}, {0, 0, 255}}, 1, 1, ColourMode::xterm_256, cells);
  EXPECT_EQ(cells[0], (Cell{196, 21}));
}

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
