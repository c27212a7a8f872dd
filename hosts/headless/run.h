#pragma once

// The headless host: the intro on the virtual PC, one retrace after another as fast as the CPU
// goes, with its keys scripted by frame. Used by `korvel-intro --headless`, the tests and the
// benchmarks.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "vpc/virtual_pc.h"

namespace headless {

// A byte that reaches the keyboard controller after the given retrace, before the intro goes on:
// for retraces 1 to N of the frame loop that is during frame N, before its Esc test. Frame 0 is
// before the intro starts (a key already held down).
struct ScriptedByte {
  uint32_t frame;
  uint8_t byte;
};

struct Script {
  uint32_t esc_frame = 0;  // Esc (01h) reaches the controller during this frame, after its keys
  std::vector<ScriptedByte> keys;
};

struct Observers {
  // Each picture a viewer would see: every Esc test of the frame loop, then every fade pass right
  // after its DAC write; numbered from 1 in that order.
  std::function<void(vpc::Moment moment, uint32_t number)> picture;
  // What DOS writes to standard output.
  std::function<void(std::string_view bytes)> console;
  // Asked after every retrace: true ends the run as if Esc had been pressed then, the scripted
  // keys dropped, so that a stopped capture still ends the intro's own way, at once.
  std::function<bool()> stop;
};

// Runs the intro from power-on to its exit and returns the exit code. The machine is left as the
// program left it, for a caller to inspect. The intro's own data starts from its built-in values
// once per process, so a process runs it once.
int run(const Script& script, const Observers& observers = {});

}  // namespace headless
