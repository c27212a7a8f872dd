/*
 * Checks how stars are spawned, projected, coloured and retired by calling spawn_stars() and
 * move_stars() directly, then reading the star table, the seed indices and the graphics memory.
 * These are globals, so the fixture resets them before each test. Spawning tests start from that
 * empty table, while movement tests write stars into it by hand. Depth 0 marks a free slot and
 * star_count has to agree with the live slots, so a test that edits one sets the other too.
 */
#include "core/starfield/starfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/helpers/fresh_graphics.h"

namespace {

uint8_t pixel(uint16_t column, uint16_t row) {
  return vpc::machine.graphics_memory[row * 320 + column];
}

class StarfieldTest : public testing::Test {
 protected:
  void SetUp() override {
    fresh_graphics_screen();
    for (Star& star : star_table) star = {};
    star_count = 0;
    // The indices start 125 apart and a spawned star takes one seed through each, so x stays 125
    // ahead of y around the cycle of 500.
    seed_index_x = 250;
    seed_index_y = 125;
  }

  // One live star in slot 0 and nothing else.
  static void place(int16_t x_seed, int16_t y_seed, int16_t depth = spawn_depth) {
    // The products are int, hence the casts; the widest seed gives -299 * 8 = -2392, which fits
    // int16_t.
    star_table[0] = {static_cast<int16_t>(x_seed * 8), static_cast<int16_t>(y_seed * 8), depth, 0};
    star_count = 1;
  }

  static uint32_t lit_pixels() {
    uint32_t lit = 0;
    for (uint32_t i = 0; i < 64000; ++i) lit += vpc::machine.graphics_memory[i] != 0;
    return lit;
  }
};

TEST_F(StarfieldTest, FirstPassFillsEverySlotFromTheSeedCycle) {
  spawn_stars();
  for (uint16_t k = 0; k < star_slots; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(star_table[k].x, star_seeds[250 + k] * 8);
    EXPECT_EQ(star_table[k].y, star_seeds[125 + k] * 8);
    EXPECT_EQ(star_table[k].depth, 4096);
  }
  // Taking 250 seeds carries x from 250 to 500, which wraps to 0, and y from 125 to 375.
  EXPECT_EQ(star_count, 250);
  EXPECT_EQ(seed_index_x, 0);
  EXPECT_EQ(seed_index_y, 375);
}

TEST_F(StarfieldTest, AFullTableTakesNoSeeds) {
  spawn_stars();
  spawn_stars();
  EXPECT_EQ(seed_index_x, 0);
  EXPECT_EQ(seed_index_y, 375);
  EXPECT_EQ(star_count, 250);
}

// The star that takes y seed 499 is still placed; the wrap to 0 then ends the pass. The second
// call resumes at slot 1 with y seed 0.
TEST_F(StarfieldTest, PassEndsWhereTheYCycleWraps) {
  seed_index_y = 499;
  seed_index_x = 124;
  spawn_stars();
  EXPECT_EQ(star_count, 1) << "the other 249 free slots wait for the next frame";
  EXPECT_EQ(star_table[0].y, star_seeds[499] * 8);
  EXPECT_EQ(seed_index_y, 0);
  EXPECT_EQ(seed_index_x, 125);

  spawn_stars();
  EXPECT_EQ(star_table[1].y, star_seeds[0] * 8);
  EXPECT_EQ(star_table[1].x, star_seeds[125] * 8);
  EXPECT_EQ(star_count, 250);
}

TEST_F(StarfieldTest, SpawningFillsLowestFreeSlotsFirstAndKeepsTheOldOffset) {
  spawn_stars();
  star_table[7].depth = star_table[200].depth = 0;
  star_table[200].screen_offset = 1234;
  star_count -= 2;
  spawn_stars();
  EXPECT_EQ(star_table[7].y, star_seeds[375] * 8);
  EXPECT_EQ(star_table[200].y, star_seeds[376] * 8);
  EXPECT_EQ(star_table[200].screen_offset, 1234);
  EXPECT_EQ(seed_index_y, 377);
}

struct Projection {
  int16_t x_seed, y_seed;
  bool drawn;
  uint16_t column, row;  // where it is drawn
};

// Found by argument-dependent lookup, so it must share Projection's namespace; failures then show
// the seeds instead of raw bytes.
void PrintTo(const Projection& p, std::ostream* os) {
  *os << "seeds " << p.x_seed << ", " << p.y_seed;
}

// At depth 4096 a star lands at seed / 2 from the centre, truncated toward zero.
class ProjectionTest : public StarfieldTest, public testing::WithParamInterface<Projection> {};

TEST_P(ProjectionTest, LandsOrIsRetired) {
  const Projection& p = GetParam();
  place(p.x_seed, p.y_seed);
  move_stars();
  if (p.drawn) {
    // The star is drawn at the depth it had on entry and then loses 100, so colour 21 belongs to
    // depth 4096, not to 3996.
    EXPECT_EQ(star_table[0].depth, 3996);
    EXPECT_EQ(star_table[0].screen_offset, p.row * 320 + p.column);
    EXPECT_EQ(pixel(p.column, p.row), 21);
    EXPECT_EQ(lit_pixels(), 1u);
  } else {
    EXPECT_EQ(star_table[0].depth, 0);
    EXPECT_EQ(star_count, 0);
    EXPECT_EQ(lit_pixels(), 0u);
  }
}

// Rows 90 and 100 lie in the band where stars retire, rows 89 and 101 just outside it. Seed -201
// gives -100 and so row 0, the top edge; seed 199 gives 99 and row 199, the bottom one. Column
// seed -1 truncates to 0 and stays at 160, where flooring would give 159.
INSTANTIATE_TEST_SUITE_P(
    Truncation, ProjectionTest,
    testing::Values(Projection{0, -21, false, 0, 0},   // row 90: a floored quotient would give 89
                    Projection{0, -22, true, 160, 89}, Projection{0, -201, true, 160, 0},
                    Projection{0, -202, false, 0, 0},  // row -1 fails as 65535
                    Projection{0, 0, false, 0, 0}, Projection{0, 1, false, 0, 0},
                    Projection{0, 2, true, 160, 101}, Projection{0, 199, true, 160, 199},
                    Projection{-299, 50, true, 11, 125}, Projection{199, 50, true, 259, 125},
                    Projection{-1, 50, true, 160, 125}, Projection{-2, 50, true, 159, 125}));

TEST_F(StarfieldTest, ColumnPastTheEdgeRetiresWithoutLookingAtTheRow) {
  // Column 160 + 8000 * 256 / 4096 = 660; the row would be on screen.
  star_table[0] = {8000, 400, 4096, 12345};
  star_count = 1;
  vpc::machine.graphics_memory[12345] = 9;
  move_stars();
  EXPECT_EQ(star_table[0].depth, 0);
  EXPECT_EQ(star_table[0].screen_offset, 12345) << "a retired star keeps its fields";
  EXPECT_EQ(pixel(12345 % 320, 12345 / 320), 0) << "its last pixel is erased first";
}

TEST_F(StarfieldTest, NewStarErasesWhereTheSlotLastDrew) {
  vpc::machine.graphics_memory[0] = 7;  // a slot that never drew erases offset 0
  place(0, 50);
  move_stars();
  EXPECT_EQ(pixel(0, 0), 0);
}

TEST_F(StarfieldTest, HigherSlotErasesAPixelDrawnEarlierInThePass) {
  place(0, 50);
  // Slot 1 last drew where slot 0 now draws, and leaves the screen this pass.
  star_table[1] = {8000, 400, 4096, 125 * 320 + 160};
  star_count = 2;
  // Slots are handled in rising order, each erasing its old pixel before it draws. Slot 0 has
  // therefore already drawn at offset 40160 when slot 1 clears it.
  move_stars();
  EXPECT_EQ(star_table[0].screen_offset, 125 * 320 + 160);
  EXPECT_EQ(pixel(160, 125), 0) << "slot 1's erase wins for this frame";
}

TEST_F(StarfieldTest, ColourFollowsDepthOverAWholeLife) {
  // Seeds (0, 2) stay clear of the edges and the band all the way in.
  place(0, 2);
  std::vector<int> drawn_depths, colours;
  // The limit of 100 passes only ends the loop if the star never retires. Depth is read before the
  // move because the move lowers it.
  for (int pass = 0; pass < 100 && star_table[0].depth != 0; ++pass) {
    int depth = star_table[0].depth;
    move_stars();
    if (star_table[0].depth == 0) break;
    drawn_depths.push_back(depth);
    colours.push_back(vpc::machine.graphics_memory[star_table[0].screen_offset]);
  }
  ASSERT_EQ(drawn_depths.size(), 41u) << "4096 down to 96, then retired at -4";
  EXPECT_EQ(drawn_depths.back(), 96);
  EXPECT_EQ(star_count, 0);
  struct Expected {
    std::size_t pass;
    int colour;
  };
  // The expected colours fit depth / 256 + 5: 3996 / 256 is 15, giving 20, and 196 / 256 is 0,
  // giving 5.
  for (Expected e : {Expected{0, 21}, {1, 20}, {2, 20}, {36, 6}, {37, 6}, {38, 6}, {39, 5},
                     {40, 5}}) {
    EXPECT_EQ(colours[e.pass], e.colour) << "depth " << drawn_depths[e.pass];
  }
}

TEST(StarSeeds, AreTheBuiltInCycleSpreadOverTheRange) {
  const int16_t first_ten[] = {11, 170, 138, -242, -39, -283, -72, -129, -164, -14};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(star_seeds[i], first_ten[i]);
  int negative = 0, positive = 0, bins[10] = {};
  for (int16_t seed : star_seeds) {
    ASSERT_GE(seed, -299);
    ASSERT_LE(seed, 199);
    negative += seed < 0;
    positive += seed > 0;
    // The range -299 to 199 maps to 0 to 498, so the quotient stays within bins 0 to 9.
    ++bins[(seed + 299) / 50];
  }
  EXPECT_EQ(negative, 295);
  EXPECT_EQ(positive, 205);
  for (int count : bins) EXPECT_NEAR(count, 50, 10);
}

// Walks all 500 seed pairs that keep x 125 ahead of y, each on a fresh screen and table. A star
// retired on its first move is never drawn and keeps the starting 4196, which passes.
TEST_F(StarfieldTest, EveryBuiltInStarLeavesBeforeComingNearerThanDepth496) {
  for (uint16_t k = 0; k < star_seed_count; ++k) {
    SetUp();
    place(star_seeds[(250 + k) % 500], star_seeds[(125 + k) % 500]);
    int nearest_drawn = 4096 + 100;
    while (star_table[0].depth != 0) {
      int depth = star_table[0].depth;
      move_stars();
      if (star_table[0].depth != 0) nearest_drawn = depth;
    }
    EXPECT_GE(nearest_drawn, 496) << "star " << k;
  }
}

}  // namespace
