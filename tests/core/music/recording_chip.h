#pragma once

// The OPL2's registers as the player leaves them: the last value written to each.

#include <array>
#include <cstdint>

namespace rad_test {

struct RecordingChip {
  std::array<uint8_t, 256> registers{};
  long writes = 0;

  static void write(void* context, uint8_t reg, uint8_t value) {
    auto* chip = static_cast<RecordingChip*>(context);
    chip->registers[reg] = value;
    ++chip->writes;
  }
};

}  // namespace rad_test
