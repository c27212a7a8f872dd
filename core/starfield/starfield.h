#pragma once

// Up to 250 stars flying out of the middle of the screen (column 160, row 100) towards the viewer.
// Each frame spawn_stars fills free slots from the seed table in a fixed cycle, then move_stars
// erases, projects, redraws and brings nearer every live star. Stars keep off rows 90 to 100: the
// scroller owns rows 90 to 99 and reads row 100.

#include <cstdint>

struct Star {
  int16_t x;               // seed * 8; negative is left of the centre
  int16_t y;               // seed * 8; negative is above the centre
  int16_t depth;           // 4096 when placed, 100 less per drawn frame; 0 marks a free slot
  uint16_t screen_offset;  // where this slot last drew; written only when drawing
};

constexpr uint16_t star_slots = 250;
constexpr uint16_t star_seed_count = 500;
constexpr int16_t spawn_depth = 4096;

extern Star star_table[star_slots];
extern uint16_t star_count;    // slots whose depth is not 0
extern uint16_t seed_index_x;  // always (seed_index_y + 125) mod 500
extern uint16_t seed_index_y;
extern const int16_t depth_step;
extern const int16_t star_seeds[star_seed_count];

void spawn_stars();
void move_stars();
