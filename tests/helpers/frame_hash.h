#pragma once

// One picture as the tests compare it: its palette indices and then the 768 DAC components,
// hashed with 64-bit FNV-1a.

#include <cstdint>

#include "vpc/picture.h"

inline uint64_t frame_hash(const vpc::PictureView& picture) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto add = [&](const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  };
  add(picture.indices, picture.width * picture.height);
  add(picture.dac, vpc::dac_bytes);
  return hash;
}
