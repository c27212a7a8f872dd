#pragma once

// Graphics memory access for the intro when it runs on the virtual PC: plain bytes of one array.

#include <cstdint>

#include "vpc/virtual_pc.h"

inline uint8_t graphics_read(uint16_t offset) { return vpc::machine.graphics_memory[offset]; }

inline void graphics_write(uint16_t offset, uint8_t index) {
  vpc::machine.graphics_memory[offset] = index;
}

// With the source above the destination, memmove copies exactly as an ascending byte loop does.
inline void graphics_copy_ascending(uint16_t to, uint16_t from, uint16_t count) {
  __builtin_memmove(vpc::machine.graphics_memory + to, vpc::machine.graphics_memory + from, count);
}
