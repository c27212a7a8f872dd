#pragma once

// Debian's libadplug playing the same bytes, as the player's independent reference: the OPL's
// registers as its RAD player leaves them after each of its ticks.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rad_test {

using Registers = std::array<uint8_t, 512>;

struct Reference {
  float ticks_per_second = 0;
  Registers after_start{};            // after loading and rewinding, before the first tick
  std::vector<Registers> after_tick;  // after tick 1, 2, ...
};

// Nothing when adplug does not take the bytes as a tune.
std::optional<Reference> adplug_play(const std::vector<uint8_t>& tune, int ticks);

}  // namespace rad_test
