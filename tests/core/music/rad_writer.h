#pragma once

// RAD version 1 tunes for the tests, built from a description: each pattern as a list of notes,
// the order list, the instruments. The bytes come out as the tracker lays them down, so the tests
// can also cut, bend and pad them into bad tunes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rad_test {

struct Note {
  uint8_t line = 0;
  uint8_t channel = 0;
  uint8_t note = 0;  // 1 to 12 (C# to C), 15 key off, 0 none
  uint8_t octave = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

// The eleven bytes in the file's order: carrier and modulator of 20h, 40h, 60h, 80h, then C0h,
// then carrier and modulator of E0h.
using Instrument = std::array<uint8_t, 11>;

struct Song {
  uint8_t speed = 6;
  bool slow_timer = false;
  bool has_description = false;
  std::string description;
  std::vector<std::pair<uint8_t, Instrument>> instruments;
  std::vector<uint8_t> orders;
  // Pattern n is patterns[n]; a pattern with no notes gets the offset 0, as the tracker saves an
  // empty one.
  std::vector<std::vector<Note>> patterns;
};

std::vector<uint8_t> write_rad(const Song& song);

// Instruments that sound and differ in every register, for the comparisons.
Instrument test_instrument(uint8_t seed);

}  // namespace rad_test
