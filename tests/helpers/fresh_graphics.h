#pragma once

// A virtual PC just switched to mode 13h, for tests that draw without running the whole intro.

#include "core/platform/platform.h"
#include "vpc/virtual_pc.h"

inline void fresh_graphics_screen() {
  vpc::power_on();
  set_graphics_mode();
}
