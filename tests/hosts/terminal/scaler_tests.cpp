#include "hosts/terminal/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

using terminal::Layout;
using terminal::Rgb;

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

TEST(Scaler, FullSizeKeepsEveryPixel) {
  auto frame = std::make_unique<vpc::Picture>();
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
    ASSERT_EQ(out[p], (Rgb{vpc::widen_six_bits(e[0]), vpc::widen_six_bits(e[1]),
                           vpc::widen_six_bits(e[2])}))
        << p;
  }
}

TEST(Scaler, HalfSizeAveragesFourPixels) {
  auto frame = std::make_unique<vpc::Picture>();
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
  auto frame = std::make_unique<vpc::Picture>();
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

}  // namespace
