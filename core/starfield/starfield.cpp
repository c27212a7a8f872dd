#include "core/starfield/starfield.h"

#include "core/platform/platform.h"
#include "core/platform/vga.h"
#include "core/scroller/scroller.h"

Star star_table[star_slots] = {};
uint16_t star_count = 0;
uint16_t seed_index_x = 250;
uint16_t seed_index_y = 125;
const int16_t depth_step = 100;

namespace {

constexpr int16_t centre_column = 160;
constexpr int16_t centre_row = 100;
// The scroller's band and the row it feeds from.
constexpr uint16_t first_kept_row = band_first_row;
constexpr uint16_t last_kept_row = band_first_row + band_rows;

// The one place the arithmetic widens: a 16 x 16 -> 32-bit product divided by the 16-bit depth,
// truncated toward zero as IDIV does, then back to 16 bits. IDIV faults on a quotient that does
// not fit in 16 bits; this one always fits. A position is a seed (-299 to 199) times 8, so the
// product is at most 2392 * 256 = 612,352 either way, and a projected star's depth is positive
// and at least 96 (4096 less 40 steps of 100; the seeds take every star off the screen long
// before that, at depth 396 or more), so the quotient is at most 6,378 either way.
inline uint16_t project(int16_t position, int16_t depth, int16_t centre) {
  int32_t scaled = int32_t{position} * 256;
  return static_cast<uint16_t>(static_cast<int16_t>(scaled / depth) + centre);
}

inline void retire(Star& star) {
  star.depth = 0;
  --star_count;
}

}  // namespace

void spawn_stars() {
  // One cursor for the whole pass: it never goes back to a lower slot.
  uint16_t slot = 0;
  while (star_count < star_slots) {
    while (slot < star_slots && star_table[slot].depth != 0) ++slot;
    if (slot == star_slots) return;

    Star& star = star_table[slot];
    star.x = static_cast<int16_t>(star_seeds[seed_index_x] * 8);
    star.y = static_cast<int16_t>(star_seeds[seed_index_y] * 8);
    star.depth = spawn_depth;
    ++star_count;

    if (++seed_index_x == star_seed_count) seed_index_x = 0;
    // The pass stops at the end of the y cycle even with free slots left; the next frame fills them.
    if (++seed_index_y == star_seed_count) {
      seed_index_y = 0;
      return;
    }
  }
}

void move_stars() {
  // Erase and draw alternate star by star, so a star drawn early in the pass can be erased again
  // by a later slot whose old pixel lay in the same place.
  for (Star& star : star_table) {
    if (star.depth == 0) continue;
    graphics_write(star.screen_offset, 0);

    // Unsigned tests: a negative column or row fails like one past the edge.
    uint16_t column = project(star.x, star.depth, centre_column);
    if (column >= screen_width) {
      retire(star);
      continue;
    }
    uint16_t row = project(star.y, star.depth, centre_row);
    if (row >= screen_height || (row >= first_kept_row && row <= last_kept_row)) {
      retire(star);
      continue;
    }

    star.screen_offset = static_cast<uint16_t>(row * screen_width + column);
    graphics_write(star.screen_offset, static_cast<uint8_t>((star.depth >> 8) + 5));
    star.depth = static_cast<int16_t>(star.depth - depth_step);
  }
}
