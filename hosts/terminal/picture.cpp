#include "hosts/terminal/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vpc/virtual_pc.h"

namespace terminal {
namespace {

constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

int nearest_cube_level(uint8_t v) {
  // The midpoints between neighbouring levels.
  if (v < 48) return 0;
  if (v < 115) return 1;
  return std::min(5, (v - 35) / 40);
}

int distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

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

struct LinearTables {
  uint16_t to_linear[256];
  uint8_t from_linear[65536];

  LinearTables() {
    auto decode = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    for (int v = 0; v < 256; ++v) {
      to_linear[v] = static_cast<uint16_t>(std::lround(decode(v / 255.0) * 65535));
    }
    // Each linear value goes back to the sRGB value whose own linear value is nearest.
    int srgb = 0;
    for (int l = 0; l < 65536; ++l) {
      while (srgb < 255 && l > (to_linear[srgb] + to_linear[srgb + 1]) / 2) ++srgb;
      from_linear[l] = static_cast<uint8_t>(srgb);
    }
  }
};

const LinearTables& linear_tables() {
  static const LinearTables tables;
  return tables;
}

}  // namespace

uint16_t to_linear(uint8_t srgb) {
  return linear_tables().to_linear[srgb];
}
uint8_t from_linear(uint16_t linear) {
  return linear_tables().from_linear[linear];
}

Rgb xterm_colour(uint8_t index) {
  if (index >= 232) {
    auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  int i = std::max(0, index - 16);
  return {cube_levels[i / 36], cube_levels[i / 6 % 6], cube_levels[i % 6]};
}

uint8_t xterm_index(Rgb colour) {
  int r = nearest_cube_level(colour.r), g = nearest_cube_level(colour.g),
      b = nearest_cube_level(colour.b);
  auto cube = static_cast<uint8_t>(16 + 36 * r + 6 * g + b);
  // The grey 8 + 10 i nearest the mean, (sum / 3 - 8) / 10 rounded, in whole numbers.
  int sum = colour.r + colour.g + colour.b;
  auto grey = static_cast<uint8_t>(232 + std::clamp((sum - 9) / 30, 0, 23));
  return distance(colour, xterm_colour(grey)) < distance(colour, xterm_colour(cube)) ? grey : cube;
}

ColourMode colour_mode_for(const char* colorterm) {
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::true_colour;
  }
  return ColourMode::xterm_256;
}

Layout fit(int terminal_columns, int terminal_rows) {
  if (terminal_columns < 1 || terminal_rows < 1) return {};
  // 320 x 200 half cells, scaled down alike in both directions where the terminal is smaller.
  long columns = std::min(terminal_columns, static_cast<int>(vpc::screen_width));
  long rows = (columns * vpc::screen_height / 2 + vpc::screen_width / 2) / vpc::screen_width;
  if (rows > terminal_rows) {
    rows = terminal_rows;
    columns =
        std::min<long>(terminal_columns, (rows * 2 * vpc::screen_width + vpc::screen_height / 2) /
                                             vpc::screen_height);
  }
  columns = std::max(1L, columns);
  rows = std::max(1L, rows);
  Layout layout;
  layout.columns = static_cast<int>(columns);
  layout.rows = static_cast<int>(rows);
  layout.left = (terminal_columns - layout.columns) / 2;
  layout.top = (terminal_rows - layout.rows) / 2;
  return layout;
}

std::vector<std::vector<Tap>> box_filter(int source_length, int output_length) {
  std::vector<std::vector<Tap>> taps(output_length);
  if (source_length < 1) return taps;
  const long s = source_length, n = output_length;
  for (long o = 0; o < n; ++o) {
    // In units of 1 / n source element: output o spans [o * s, (o + 1) * s).
    long begin = o * s, end = begin + s;
    // Weights from the running total of overlap, rounded once each: they sum to exactly 1 << 16
    // and none is off by a whole unit.
    long covered = 0;
    for (long source = begin / n; source < s && source * n < end; ++source) {
      long overlap = std::min(end, (source + 1) * n) - std::max(begin, source * n);
      if (overlap <= 0) continue;
      auto weight = static_cast<uint32_t>(((covered + overlap) << 16) / s - (covered << 16) / s);
      covered += overlap;
      taps[o].push_back({static_cast<uint16_t>(source), weight});
    }
  }
  return taps;
}

Scaler::Filter Scaler::flatten(const std::vector<std::vector<Tap>>& taps) {
  Filter filter;
  for (const std::vector<Tap>& list : taps) {
    // box_filter's sources for one output are consecutive.
    filter.spans.push_back({list.front().source, static_cast<uint16_t>(list.size()),
                            static_cast<uint32_t>(filter.weights.size())});
    for (const Tap& tap : list) filter.weights.push_back(tap.weight);
  }
  return filter;
}

void Scaler::resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  across_ = flatten(box_filter(vpc::screen_width, width_));
  down_ = flatten(box_filter(vpc::screen_height, height_));
  across_done_.assign(static_cast<std::size_t>(width_) * 3 * vpc::screen_height, 0);
}

// Weights sum to 1 << 16 and linear values stay below it, so every sum fits 32 bits.
void Scaler::scale(const uint8_t* indices, const uint8_t* dac, std::vector<Rgb>& out) {
  const LinearTables& tables = linear_tables();
  uint16_t palette[256][3];
  for (int i = 0; i < 256 * 3; ++i) palette[i / 3][i % 3] = tables.to_linear[vpc::widen_six_bits(dac[i])];
  constexpr uint32_t half = 1u << 15;
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  for (int y = 0; y < vpc::screen_height; ++y) {
    const uint8_t* row = indices + y * vpc::screen_width;
    uint16_t* done = across_done_.data() + y * stride;
    for (int x = 0; x < width_; ++x) {
      const Span& span = across_.spans[x];
      const uint32_t* weight = across_.weights.data() + span.weights;
      uint32_t r = half, g = half, b = half;
      for (int t = 0; t < span.count; ++t) {
        const uint16_t* c = palette[row[span.first + t]];
        r += weight[t] * c[0];
        g += weight[t] * c[1];
        b += weight[t] * c[2];
      }
      done[3 * x] = static_cast<uint16_t>(r >> 16);
      done[3 * x + 1] = static_cast<uint16_t>(g >> 16);
      done[3 * x + 2] = static_cast<uint16_t>(b >> 16);
    }
  }
  out.resize(static_cast<std::size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    const Span& span = down_.spans[y];
    const uint32_t* weight = down_.weights.data() + span.weights;
    const uint16_t* first = across_done_.data() + span.first * stride;
    Rgb* target = out.data() + y * width_;
    for (int x = 0; x < width_; ++x) {
      uint32_t r = half, g = half, b = half;
      for (int t = 0; t < span.count; ++t) {
        const uint16_t* c = first + t * stride + 3 * x;
        r += weight[t] * c[0];
        g += weight[t] * c[1];
        b += weight[t] * c[2];
      }
      target[x] = {tables.from_linear[r >> 16], tables.from_linear[g >> 16],
                   tables.from_linear[b >> 16]};
    }
  }
}

Colour terminal_colour(Rgb colour, ColourMode mode) {
  if (mode == ColourMode::xterm_256) return xterm_index(colour);
  return Colour{colour.r} << 16 | Colour{colour.g} << 8 | colour.b;
}

void to_cells(const std::vector<Rgb>& pixels, int width, int rows, ColourMode mode,
              std::vector<Cell>& out) {
  out.resize(static_cast<std::size_t>(width) * rows);
  for (int r = 0; r < rows; ++r) {
    const Rgb* top = pixels.data() + (2 * r) * width;
    const Rgb* bottom = top + width;
    for (int c = 0; c < width; ++c) {
      out[r * width + c] = {terminal_colour(top[c], mode), terminal_colour(bottom[c], mode)};
    }
  }
}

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
