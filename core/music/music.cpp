#include "core/music/music.h"

#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"
#include "core/platform/platform.h"

IntroMusic intro_music = {nullptr, 0};

namespace {

RadTune tune;
RadPlayer player;
bool playing = false;

void write_to_chip(void*, uint8_t reg, uint8_t value) {
  opl_write(reg, value);
}

void tick() {
  rad_tick(player);
}

}  // namespace

void start_music() {
  if (intro_music.size == 0 || playing) return;
  if (rad_read_tune(intro_music.tune, intro_music.size, tune) != RadError::none) return;
  if (!adlib_detect()) return;
  rad_start(player, tune, write_to_chip, nullptr);
  start_music_timer(rad_ticks_per_second_x10(tune), tick);
  playing = true;
}

void stop_music() {
  if (!playing) return;
  // The timer first, so that no tick can key a note on again behind the key-offs.
  stop_music_timer();
  rad_stop(player);
  playing = false;
}
