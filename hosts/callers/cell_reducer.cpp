#include "hosts/callers/cell_reducer.h"

#include "hosts/terminal/cells.h"
#include "vpc/virtual_pc.h"

namespace callers {
namespace {

// Colours in linear light, four times over, so that every mix of quarters is a whole number.
struct Linear4 {
  int32_t r = 0, g = 0, b = 0;
  bool operator==(const Linear4&) const = default;
};

int64_t distance(const Linear4& a, const Linear4& b) {
  const int64_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

Linear4 linear4(terminal::Rgb c) {
  const auto& to = terminal::linear_tables().to_linear;
  return {4 * to[c.r], 4 * to[c.g], 4 * to[c.b]};
}

// A cell that shows one colour in both halves: a space, a full block or a shade.
struct Uniform {
  Linear4 colour;
  GlyphCell cell;
};

// The sixteen text colours as the VGA shows them in text mode, and every colour a cell can
// show in both its halves with or without iCE colours, each once, the pure ones first.
struct Tables {
  Linear4 text[16];
  std::vector<Uniform> uniform[2];  // [ice]

  Tables() {
    for (int c = 0; c < 16; ++c) {
      const uint8_t* dac = vpc::default_text_palette + 3 * vpc::text_colour_entry(uint8_t(c));
      text[c] = linear4(
          {vpc::widen_six_bits(dac[0]), vpc::widen_six_bits(dac[1]), vpc::widen_six_bits(dac[2])});
    }
    constexpr uint8_t shades[4] = {0, glyph::light_shade, glyph::medium_shade, glyph::dark_shade};
    for (int ice = 0; ice < 2; ++ice) {
      const int backgrounds = ice ? 16 : 8;
      std::vector<Uniform>& list = uniform[ice];
      for (uint32_t c = 0; c < 16; ++c) {
        list.push_back({text[c], c < uint32_t(backgrounds) ? GlyphCell{glyph::space, 0, c}
                                                           : GlyphCell{glyph::full_block, c, 0}});
      }
      for (int k = 1; k <= 3; ++k) {
        for (uint32_t fg = 0; fg < 16; ++fg) {
          for (uint32_t bg = 0; bg < uint32_t(backgrounds); ++bg) {
            if (fg == bg) continue;
            const Linear4& f = text[fg];
            const Linear4& b = text[bg];
            // Quarters of the four-times values: k/4 f + (4-k)/4 b, four times, exactly.
            const Linear4 mix{(k * f.r + (4 - k) * b.r) / 4, (k * f.g + (4 - k) * b.g) / 4,
                              (k * f.b + (4 - k) * b.b) / 4};
            bool again = false;
            for (const Uniform& u : list) again = again || u.colour == mix;
            if (!again) list.push_back({mix, GlyphCell{shades[k], fg, bg}});
          }
        }
      }
    }
  }
};

const Tables& tables() {
  static const Tables built;
  return built;
}

uint32_t packed(terminal::Rgb c) {
  return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

constexpr int remembered_bits = 12;

}  // namespace

GlyphCell closest_cell(terminal::Rgb upper_rgb, terminal::Rgb lower_rgb, bool ice) {
  const Tables& t = tables();
  const Linear4 upper = linear4(upper_rgb), lower = linear4(lower_rgb);
  const int backgrounds = ice ? 16 : 8;

  // One colour in both halves: the error is twice its distance from the halves' mean, plus
  // what no single colour can help, so the nearest to the mean (twice over, in whole numbers).
  const Linear4 sum{upper.r + lower.r, upper.g + lower.g, upper.b + lower.b};
  const Uniform* best_uniform = nullptr;
  int64_t best_to_mean = INT64_MAX;
  for (const Uniform& u : t.uniform[ice]) {
    const int64_t d = distance({2 * u.colour.r, 2 * u.colour.g, 2 * u.colour.b}, sum);
    if (d < best_to_mean) {
      best_to_mean = d;
      best_uniform = &u;
    }
  }
  GlyphCell best = best_uniform->cell;
  int64_t best_error =
      distance(best_uniform->colour, upper) + distance(best_uniform->colour, lower);

  // A half block: each half its own colour, each chosen alone.
  int64_t to_upper[16], to_lower[16];
  for (int c = 0; c < 16; ++c) {
    to_upper[c] = distance(t.text[c], upper);
    to_lower[c] = distance(t.text[c], lower);
  }
  auto nearest = [](const int64_t* error, int count) {
    int n = 0;
    for (int c = 1; c < count; ++c) n = error[c] < error[n] ? c : n;
    return uint32_t(n);
  };
  const uint32_t upper_fg = nearest(to_upper, 16), lower_bg = nearest(to_lower, backgrounds);
  if (to_upper[upper_fg] + to_lower[lower_bg] < best_error) {
    best_error = to_upper[upper_fg] + to_lower[lower_bg];
    best = {glyph::upper_half, upper_fg, lower_bg};
  }
  const uint32_t lower_fg = nearest(to_lower, 16), upper_bg = nearest(to_upper, backgrounds);
  if (to_lower[lower_fg] + to_upper[upper_bg] < best_error) {
    best = {glyph::lower_half, lower_fg, upper_bg};
  }
  return best;
}

void CellReducer::resize(const terminal::Layout& layout) {
  layout_ = layout;
  scaler_.resize(layout.columns, 2 * layout.rows);
  if (remembered_.empty()) remembered_.resize(std::size_t{1} << remembered_bits);
}

void CellReducer::true_colour(const uint8_t* indices, const uint8_t* dac,
                              std::vector<GlyphCell>& out) {
  // The terminal host's cells exactly, each its upper pixel over its lower.
  scaler_.scale(indices, dac, scaled_);
  terminal::to_cells(scaled_, layout_.columns, layout_.rows, terminal::ColourMode::true_colour,
                     halves_);
  out.resize(halves_.size());
  for (std::size_t i = 0; i < halves_.size(); ++i) {
    out[i] = {glyph::upper_half, halves_[i].top, halves_[i].bottom};
  }
}

void CellReducer::ansi(const uint8_t* indices, const uint8_t* dac, bool ice,
                       std::vector<GlyphCell>& out) {
  scaler_.scale(indices, dac, scaled_);
  const int columns = layout_.columns;
  out.resize(static_cast<std::size_t>(columns) * layout_.rows);
  for (int row = 0; row < layout_.rows; ++row) {
    const terminal::Rgb* upper = scaled_.data() + 2 * row * columns;
    const terminal::Rgb* lower = upper + columns;
    GlyphCell* cells = out.data() + row * columns;
    for (int c = 0; c < columns; ++c) {
      const uint64_t key = uint64_t{1} << 63 | uint64_t{ice} << 48 |
                           uint64_t{packed(upper[c])} << 24 | packed(lower[c]);
      Remembered& r = remembered_[(key * 0x9E3779B97F4A7C15u) >> (64 - remembered_bits)];
      if (r.key != key) {
        r.key = key;
        r.cell = closest_cell(upper[c], lower[c], ice);
      }
      cells[c] = r.cell;
    }
  }
}

}  // namespace callers
