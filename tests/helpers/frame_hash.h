#pragma once

// One picture as the tests compare it: the 64,000 palette indices and the 768 DAC components,
// hashed with 64-bit FNV-1a.

#include <cstdint>

#include "vpc/virtual_pc.h"

inline uint64_t frame_hash(const uint8_t* indices, const uint8_t* dac) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto add = [&](const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  };
  add(indices, vpc::screen_bytes);
  add(dac, 256 * 3);
  return hash;
}

inline uint64_t machine_frame_hash() {
  return frame_hash(vpc::machine.graphics_memory, vpc::machine.dac);
}
