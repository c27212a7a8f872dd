#pragma once

// `korvel-intro --record FILE`: the intro run headless on the virtual PC, every picture it shows
// written to one file, followed by the end screen held for a few seconds; a board's tune plays
// beside them in the videos, or alone in a .wav.

#include <cstdint>
#include <string>

#include "core/intro/intro_table.h"
#include "core/scroller/scroller.h"
#include "hosts/capture/capture_options.h"
#include "hosts/headless/headless_options.h"

namespace capture {

// The Esc frame when --frames is not given: one pass of the scroll text the intro shows, 936
// frames for the faithful intro's, a board's own once --intro has pointed the intro at it.
inline uint32_t default_frames() {
  return pass_frames(intro_table.scroll_text);
}

struct Recording {
  std::string path;  // the format follows its extension
  uint32_t scale = default_scale;
  headless::Script script;  // an esc_frame of 0 is default_frames(), taken when the run starts
  std::string title = "Korvel BBS";  // the videos' title tag and the GIF's comment, UTF-8
};

// Runs the intro and writes the file; returns the exit code: 0 done, 2 nothing run (a file that
// cannot be written at all, or a key for after the run's end), 1 a failure midway, 128 + the signal
// when interrupted. Whatever the outcome, FILE is either complete or untouched.
int record(const Recording& recording);

}  // namespace capture
