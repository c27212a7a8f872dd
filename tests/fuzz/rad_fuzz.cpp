// Any bytes as a RAD tune: read, and when taken, played for a few thousand ticks, under
// AddressSanitizer, so a read outside the bytes or a tick that never ends is found.

#include <cstddef>
#include <cstdint>

#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"

namespace {

void ignore_write(void*, uint8_t, uint8_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > rad_max_tune_bytes + 1) return 0;
  RadTune tune;
  if (rad_read_tune(data, static_cast<uint32_t>(size), tune) != RadError::none) return 0;
  static RadPlayer player;
  rad_start(player, tune, ignore_write, nullptr);
  for (int tick = 0; tick < 3000; ++tick) rad_tick(player);
  rad_stop(player);
  return 0;
}
