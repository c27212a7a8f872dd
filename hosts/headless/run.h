#pragma once

// The headless host: the intro on the virtual PC, one retrace after another as fast as the CPU
// goes, with its keys scripted by frame. Used by `korvel-intro --headless`, the tests and the
// benchmarks.

#include <cstdint>
#include <functional>
#include <string_view>

#include "hosts/headless/headless_options.h"
#include "vpc/virtual_pc.h"

namespace headless {

struct Observers {
  // Each picture a viewer would see: every Esc test of the frame loop, then every fade pass right
  // after its DAC write; numbered from 1 in that order.
  std::function<void(vpc::Moment moment, uint32_t number)> picture;
  // What DOS writes to standard output.
  std::function<void(std::string_view bytes)> console;
  // Asked after every retrace: true ends the run as if Esc had been pressed then, the scripted
  // keys dropped, so that a stopped capture still ends the intro's own way, at once.
  std::function<bool()> stop;
  // Every write to the AdLib, at its time: the chip's sample number since power on.
  std::function<void(uint64_t sample, uint8_t reg, uint8_t value)> opl_write;
};

// Runs the intro from power-on to its exit and returns the exit code. The machine is left as the
// program left it, for a caller to inspect. The intro's own data starts from its built-in values
// once per process, so a process runs it once.
int run(const Script& script, const Observers& observers = {});

}  // namespace headless
