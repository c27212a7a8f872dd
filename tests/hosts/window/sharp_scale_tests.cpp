#include "hosts/window/sharp_scale.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using window::Tap;

struct Axis {
  int source;
  int output;
  std::vector<Tap> taps;
};

void PrintTo(const Axis& a, std::ostream* os) {
  *os << a.source << " to " << a.output;
}

class AxisTaps : public testing::TestWithParam<Axis> {};

TEST_P(AxisTaps, WeighByCoverage) {
  std::vector<Tap> taps = window::axis_taps(GetParam().source, GetParam().output);
  ASSERT_EQ(taps.size(), GetParam().taps.size());
  for (std::size_t o = 0; o < taps.size(); ++o) {
    EXPECT_EQ(taps[o].first, GetParam().taps[o].first) << o;
    EXPECT_EQ(taps[o].weight, GetParam().taps[o].weight) << o;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisTaps,
    testing::Values(
        Axis{2, 2, {{0, 256}, {1, 256}}},                                // as it is
        Axis{2, 4, {{0, 256}, {0, 256}, {1, 256}, {1, 256}}},            // doubled: no mixing
        Axis{2, 5, {{0, 256}, {0, 256}, {0, 128}, {1, 256}, {1, 256}}},  // 2.5: the middle halves
        Axis{5, 6, {{0, 256}, {0, 51}, {1, 102}, {2, 154}, {3, 205}, {4, 256}}},  // 1.2
        Axis{4, 2, {{1, 256}, {3, 256}}}));  // smaller: nearest

// 200 rows to 480 and 320 columns to 1440, the usual window and fullscreen: at most one mixed
// output pixel per edge between two picture pixels, none for the rest, and each picture pixel
// covering 2.4 (4.5) output pixels to within one.
TEST(AxisTaps, MixOnlyAtEdgesAndKeepEveryPixelAsWide) {
  for (auto [source, output] : {std::pair{200, 480}, std::pair{320, 1440}, std::pair{200, 1080},
                                std::pair{400, 480}, std::pair{320, 1000}}) {
    std::vector<Tap> taps = window::axis_taps(source, output);
    std::vector<int> coverage(source, 0);  // in 256ths of an output pixel
    for (std::size_t o = 0; o < taps.size(); ++o) {
      coverage[taps[o].first] += taps[o].weight;
      if (taps[o].weight < 256) coverage[taps[o].first + 1] += 256 - taps[o].weight;
      if (o > 0) {
        ASSERT_GE(taps[o].first, taps[o - 1].first);
        ASSERT_LE(taps[o].first, taps[o - 1].first + 1);
        if (taps[o - 1].weight < 256) {
          ASSERT_EQ(taps[o].first, taps[o - 1].first + 1) << o;
        }
      }
    }
    for (int i = 0; i < source; ++i) {
      ASSERT_NEAR(coverage[i], 256.0 * output / source, 256) << source << " to " << output;
    }
  }
}

TEST(SharpScale, CopiesWholePixelsAndMixesOnlyAcrossEdges) {
  // A 2 x 2 picture: red, green / blue, white; to 5 x 4 (2.5 across, 2 down).
  const uint32_t picture[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<Tap> columns = window::axis_taps(2, 5);
  std::vector<Tap> rows = window::axis_taps(2, 4);
  std::vector<uint32_t> out(6 * 4, 0xDEADBEEF);  // a pitch of 6: the sixth column untouched
  window::sharp_scale(picture, 2, 2, columns, rows, out.data(), 6);
  const std::vector<uint32_t> expected = {
      0xFF0000, 0xFF0000,   0x808000, 0x00FF00,   0x00FF00, 0xDEADBEEF, 0xFF0000, 0xFF0000,
      0x808000, 0x00FF00,   0x00FF00, 0xDEADBEEF, 0x0000FF, 0x0000FF,   0x8080FF, 0xFFFFFF,
      0xFFFFFF, 0xDEADBEEF, 0x0000FF, 0x0000FF,   0x8080FF, 0xFFFFFF,   0xFFFFFF, 0xDEADBEEF,
  };
  EXPECT_EQ(out, expected);
}

// Both ways at once, on a picture whose every pixel differs: each output pixel is its picture
// pixel, or a mix of it and the next ones, never anything from further away.
TEST(SharpScale, MixesNothingFromFurtherAway) {
  const int w = 16, h = 10, ow = 43, oh = 29;
  std::vector<uint32_t> picture(w * h);
  for (int i = 0; i < w * h; ++i) picture[i] = static_cast<uint32_t>(i * 37 % 251) * 0x010101;
  std::vector<Tap> columns = window::axis_taps(w, ow);
  std::vector<Tap> rows = window::axis_taps(h, oh);
  std::vector<uint32_t> out(ow * oh);
  window::sharp_scale(picture.data(), w, h, columns, rows, out.data(), ow);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      int x0 = columns[x].first, x1 = std::min(x0 + 1, w - 1);
      int y0 = rows[y].first, y1 = std::min(y0 + 1, h - 1);
      uint32_t lo = 255, hi = 0;
      for (int yy : {y0, y1}) {
        for (int xx : {x0, x1}) {
          uint32_t v = picture[yy * w + xx] & 0xFF;
          bool used = (xx == x0 || columns[x].weight < 256) && (yy == y0 || rows[y].weight < 256);
          if (!used) continue;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
      uint32_t got = out[y * ow + x] & 0xFF;
      ASSERT_GE(got, lo) << x << "," << y;
      ASSERT_LE(got, hi) << x << "," << y;
      if (columns[x].weight == 256 && rows[y].weight == 256) {
        ASSERT_EQ(out[y * ow + x], picture[y0 * w + x0]) << x << "," << y;
      }
    }
  }
}

// The window without a GPU rescales only the rows a changed picture row reaches, so those rows
// have to come out exactly as in a whole scale, and the rest stay untouched.
TEST(SharpScale, ARangeOfRowsIsThoseRowsOfTheWholeScale) {
  const int w = 16, h = 10, ow = 40, oh = 24;  // 2.5 across, 2.4 down
  std::vector<uint32_t> picture(w * h);
  for (int i = 0; i < w * h; ++i) picture[i] = static_cast<uint32_t>(i * 7919 % 0xFFFFFF);
  std::vector<Tap> columns = window::axis_taps(w, ow);
  std::vector<Tap> rows = window::axis_taps(h, oh);
  std::vector<uint32_t> whole(ow * oh);
  window::sharp_scale(picture.data(), w, h, columns, rows, whole.data(), ow);
  for (auto [first, end] : {std::pair{0, 24}, std::pair{5, 6}, std::pair{7, 13}, std::pair{23, 24},
                            std::pair{20, 99}}) {
    std::vector<uint32_t> part(ow * oh, 0xDEADBEEF);
    window::sharp_scale_rows(picture.data(), w, h, columns, rows, part.data(), ow, first, end);
    for (int y = 0; y < oh; ++y) {
      for (int x = 0; x < ow; ++x) {
        const uint32_t expected = y >= first && y < end ? whole[y * ow + x] : 0xDEADBEEF;
        ASSERT_EQ(part[y * ow + x], expected) << first << ".." << end << " at " << x << "," << y;
      }
    }
  }
}

// Which output rows read a changed picture row: those it covers, and the mixed row on either
// edge of it. Five picture rows to twelve output rows, 2.4 each: row o takes rows[o].first and,
// when mixed, the next.
TEST(RowsReading, EveryOutputRowThatReadsAChangedRow) {
  using Runs = std::vector<window::RowRun>;
  const std::vector<Tap> rows = window::axis_taps(5, 12);
  // Output rows per picture row: 0: 0-2, 1: 2-4, 2: 4-7, 3: 7-9, 4: 9-11 (2, 4, 7 and 9 mixed).
  struct Case {
    std::vector<uint8_t> changed;
    Runs runs;
  };
  for (const Case& c :
       {Case{{0, 0, 0, 0, 0}, {}}, Case{{1, 0, 0, 0, 0}, {{0, 3}}}, Case{{0, 1, 0, 0, 0}, {{2, 5}}},
        Case{{0, 0, 1, 0, 0}, {{4, 8}}}, Case{{0, 0, 0, 0, 1}, {{9, 12}}},
        Case{{1, 0, 0, 1, 0}, {{0, 3}, {7, 10}}}, Case{{1, 1, 1, 1, 1}, {{0, 12}}}}) {
    EXPECT_EQ(window::rows_reading(rows, c.changed), c.runs);
  }
}

}  // namespace
