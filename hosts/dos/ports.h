#pragma once

// IN and OUT for the platform's files: the VGA, the keyboard controller, the PIT and the AdLib.

#include <cstdint>

inline uint8_t in_port(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

inline void out_port(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}
