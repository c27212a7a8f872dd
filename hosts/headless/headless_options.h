#pragma once

// What the command line chooses for a headless run: the keys scripted by frame and where its
// pictures go. Plain data, so that the option parser needs nothing of the virtual PC.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/palette/palette.h"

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

// --dump names its files with five digits, and the fade's frames follow the last intro frame.
constexpr uint32_t max_dumped_frames = 99'999 - fade_frames;

struct HeadlessOptions {
  Script script;  // --frames and --keys
  // --dump: every picture into this directory as a numbered PNG.
  std::optional<std::string> dump_directory;
};

}  // namespace headless
