#include "hosts/callers/cell_reducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/scaler.h"
#include "support/area_filter.h"
#include "tests/helpers/intro_pictures.h"
#include "vpc/picture.h"

namespace {

using callers::GlyphCell;
using terminal::Rgb;
namespace glyph = callers::glyph;

// The VGA's sixteen text colours as every PC shows them.
constexpr uint32_t text_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

Rgb text(int c) {
  const uint32_t v = text_rgb[c];
  return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

double linear(uint8_t v) {
  return support::to_linear(v) / 65535.0;
}

// The sRGB colour nearest to a mix of two text colours in linear light, fg's share given.
Rgb mix(int fg, int bg, double share) {
  auto one = [&](uint8_t f, uint8_t b) {
    const double l = share * linear(f) + (1 - share) * linear(b);
    return support::from_linear(uint16_t(std::lround(l * 65535)));
  };
  const Rgb f = text(fg), b = text(bg);
  return {one(f.r, b.r), one(f.g, b.g), one(f.b, b.b)};
}

std::string describe(const GlyphCell& c) {
  return "glyph " + std::to_string(c.glyph) + " fg " + std::to_string(c.fg) + " bg " +
         std::to_string(c.bg);
}

// What a cell shows in its two halves: the foreground's coverage of each.
std::pair<double, double> coverage(uint8_t g) {
  switch (g) {
    case glyph::space:
      return {0, 0};
    case glyph::upper_half:
      return {1, 0};
    case glyph::lower_half:
      return {0, 1};
    case glyph::full_block:
      return {1, 1};
    case glyph::light_shade:
      return {0.25, 0.25};
    case glyph::medium_shade:
      return {0.5, 0.5};
    case glyph::dark_shade:
      return {0.75, 0.75};
  }
  ADD_FAILURE() << "not a glyph of the reduction: " << int(g);
  return {0, 0};
}

// The squared error in linear light of a cell against the halves it stands for.
double error(const GlyphCell& cell, Rgb upper, Rgb lower) {
  const auto [cu, cl] = coverage(cell.glyph);
  const Rgb f = text(int(cell.fg & 15)), b = text(int(cell.bg & 15));
  auto half = [&](double c, Rgb want) {
    auto one = [&](uint8_t fv, uint8_t bv, uint8_t w) {
      const double d = c * linear(fv) + (1 - c) * linear(bv) - linear(w);
      return d * d;
    };
    return one(f.r, b.r, want.r) + one(f.g, b.g, want.g) + one(f.b, b.b, want.b);
  };
  return half(cu, upper) + half(cl, lower);
}

TEST(ClosestCell, CellsOfKnownColours) {
  struct Case {
    const char* name;
    Rgb upper, lower;
    bool ice;
    GlyphCell want;
  };
  const Rgb black = text(0), white = text(15);
  const Case cases[] = {
      {"black", black, black, false, {glyph::space, 0, 0}},
      {"black, ice", black, black, true, {glyph::space, 0, 0}},
      {"light grey is a background", text(7), text(7), false, {glyph::space, 0, 7}},
      {"white is only a foreground without ice", white, white, false, {glyph::full_block, 15, 0}},
      {"white is a background with ice", white, white, true, {glyph::space, 0, 15}},
      {"yellow without ice", text(14), text(14), false, {glyph::full_block, 14, 0}},
      {"brown", text(6), text(6), false, {glyph::space, 0, 6}},
      {"upper half lit", white, black, false, {glyph::upper_half, 15, 0}},
      {"lower half lit", black, white, false, {glyph::lower_half, 15, 0}},
      {"lower half lit, ice: the upper half block in reverse comes as close",
       black,
       white,
       true,
       {glyph::upper_half, 0, 15}},
      {"red over blue", text(4), text(1), false, {glyph::upper_half, 4, 1}},
      {"light red over light blue, ice", text(12), text(9), true, {glyph::upper_half, 12, 9}},
      {"half white on black",
       mix(15, 0, 0.5),
       mix(15, 0, 0.5),
       false,
       {glyph::medium_shade, 15, 0}},
      {"half blue, half yellow",
       mix(1, 14, 0.5),
       mix(1, 14, 0.5),
       false,
       {glyph::medium_shade, 14, 1}},
      {"a quarter green on red",
       mix(2, 4, 0.25),
       mix(2, 4, 0.25),
       false,
       {glyph::light_shade, 2, 4}},
      {"three quarters light cyan on blue",
       mix(11, 1, 0.75),
       mix(11, 1, 0.75),
       false,
       {glyph::dark_shade, 11, 1}},
  };
  for (const Case& c : cases) {
    const GlyphCell got = callers::closest_cell(c.upper, c.lower, c.ice);
    EXPECT_EQ(got, c.want) << c.name << ": got " << describe(got) << ", wanted "
                           << describe(c.want);
  }
}

// Every cell against every glyph and pair of colours there is, in floating point: no choice
// comes closer than the one made, and backgrounds stay below 8 without ice. The colours are a
// grid through the cube and mixes of the text colours.
TEST(ClosestCell, NothingComesCloser) {
  std::vector<Rgb> colours;
  for (int r = 0; r < 256; r += 85) {
    for (int g = 0; g < 256; g += 85) {
      for (int b = 0; b < 256; b += 127) colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
    }
  }
  for (int c = 0; c < 16; ++c) colours.push_back(mix(c, (c * 5 + 3) % 16, 0.4));
  const uint8_t glyphs[] = {glyph::space,      glyph::upper_half,  glyph::lower_half,
                            glyph::full_block, glyph::light_shade, glyph::medium_shade,
                            glyph::dark_shade};
  for (bool ice : {false, true}) {
    for (Rgb upper : colours) {
      for (Rgb lower : colours) {
        const GlyphCell got = callers::closest_cell(upper, lower, ice);
        ASSERT_LT(got.fg, 16u);
        ASSERT_LT(got.bg, ice ? 16u : 8u) << describe(got);
        const double got_error = error(got, upper, lower);
        double best = 1e9;
        for (uint8_t g : glyphs) {
          for (uint32_t fg = 0; fg < 16; ++fg) {
            for (uint32_t bg = 0; bg < (ice ? 16u : 8u); ++bg) {
              best = std::min(best, error({g, fg, bg}, upper, lower));
            }
          }
        }
        ASSERT_LE(got_error, best + 1e-9) << describe(got);
      }
    }
  }
}

// Pictures of a run: the stars on their own, the text's pass, the fade.
constexpr uint32_t picture_numbers[] = {42, 937, 2001, 2040};
constexpr std::size_t picture_count = sizeof picture_numbers / sizeof picture_numbers[0];
const IntroPictures<picture_count>& intro_pictures() {
  static const auto pictures = take_intro_pictures(picture_numbers);
  return *pictures;
}

struct Size {
  int columns, rows;
};
constexpr Size sizes[] = {{80, 25}, {132, 50}, {20, 6}, {320, 100}};

// On the intro's own frames, one reducer over all of them as the server keeps one: each cell
// what closest_cell makes of the scaled picture's halves (whatever the reducer remembered
// from other cells and frames), never farther than the best single colour, and the true
// colour cells the scaled pixels themselves.
TEST(CellReducer, IntroPictures) {
  const auto& pictures = intro_pictures();
  for (Size size : sizes) {
    const terminal::Layout layout = terminal::fit(size.columns, size.rows);
    callers::CellReducer reducer;
    reducer.resize(layout);
    terminal::Scaler scaler;
    scaler.resize(layout.columns, 2 * layout.rows);
    for (std::size_t p = 0; p < picture_count; ++p) {
      ASSERT_TRUE(pictures.seen[p]);
      const vpc::Picture& picture = pictures.pictures[p];
      const std::string label = std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                                " picture " + std::to_string(picture_numbers[p]);
      std::vector<Rgb> scaled;
      scaler.scale(picture.indices, picture.dac, scaled);
      const std::size_t cells = std::size_t(layout.columns) * layout.rows;

      std::vector<GlyphCell> out;
      reducer.true_colour(picture.indices, picture.dac, out);
      ASSERT_EQ(out.size(), cells) << label;
      for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t row = i / layout.columns, column = i % layout.columns;
        const Rgb u = scaled[2 * row * layout.columns + column];
        const Rgb l = scaled[(2 * row + 1) * layout.columns + column];
        const GlyphCell want{glyph::upper_half, uint32_t(u.r << 16 | u.g << 8 | u.b),
                             uint32_t(l.r << 16 | l.g << 8 | l.b)};
        ASSERT_EQ(out[i], want) << label << " cell " << i;
      }

      for (bool ice : {false, true}) {
        reducer.ansi(picture.indices, picture.dac, ice, out);
        ASSERT_EQ(out.size(), cells) << label;
        int farther = 0;
        for (std::size_t i = 0; i < cells; ++i) {
          const std::size_t row = i / layout.columns, column = i % layout.columns;
          const Rgb u = scaled[2 * row * layout.columns + column];
          const Rgb l = scaled[(2 * row + 1) * layout.columns + column];
          ASSERT_EQ(out[i], callers::closest_cell(u, l, ice)) << label << " cell " << i;
          double single = 1e9;
          for (uint32_t c = 0; c < 16; ++c) {
            single = std::min(single, error({glyph::full_block, c, 0}, u, l));
          }
          if (error(out[i], u, l) > single + 1e-9) ++farther;
        }
        EXPECT_EQ(farther, 0) << label << " ice " << ice;
      }
    }
  }
}

// A picture of two colours side by side, scaled to 160 x 50 cells (two by two pixels a half):
// dithered pixels become the shade between them, the picture's own colours come out exact.
TEST(CellReducer, DitherBecomesShade) {
  auto picture = std::make_unique<vpc::Picture>();
  std::memset(picture.get(), 0, sizeof *picture);
  // Entries 1 and 2 are blue and yellow as the text palette has them.
  const uint8_t dac[] = {0, 0, 0, 0, 0, 42, 63, 63, 21};
  std::memcpy(picture->dac, dac, sizeof dac);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t entry = x < 100 ? 1 : x < 200 ? ((x + y) % 2 ? 1 : 2) : 2;
      picture->indices[y * 320 + x] = entry;
    }
  }
  callers::CellReducer reducer;
  reducer.resize({0, 0, 160, 50});
  std::vector<GlyphCell> out;
  reducer.ansi(picture->indices, picture->dac, false, out);
  ASSERT_EQ(out.size(), 160u * 50);
  for (int row : {0, 25, 49}) {
    EXPECT_EQ(out[row * 160 + 10], (GlyphCell{glyph::space, 0, 1})) << describe(out[row * 160]);
    EXPECT_EQ(out[row * 160 + 75], (GlyphCell{glyph::medium_shade, 14, 1}))
        << describe(out[row * 160 + 75]);
    EXPECT_EQ(out[row * 160 + 150], (GlyphCell{glyph::full_block, 14, 0}))
        << describe(out[row * 160 + 150]);
  }
}

}  // namespace
