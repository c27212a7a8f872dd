#include "hosts/terminal/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using terminal::ColourMode;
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

TEST(Linear, KnownValuesAndEveryValueBack) {
  EXPECT_EQ(terminal::to_linear(0), 0);
  EXPECT_EQ(terminal::to_linear(255), 65535);
  EXPECT_NEAR(terminal::to_linear(188) / 65535.0, 0.5, 0.003);
  EXPECT_NEAR(terminal::to_linear(10) / 65535.0, 10 / 255.0 / 12.92, 0.0001);  // the straight part
  for (int v = 0; v < 256; ++v) EXPECT_EQ(terminal::from_linear(terminal::to_linear(v)), v);
  for (int l = 1; l < 65536; ++l) ASSERT_GE(terminal::from_linear(l), terminal::from_linear(l - 1));
}

}  // namespace
