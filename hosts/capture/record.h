#pragma once

// `korvel-intro --record FILE`: the intro run headless on the virtual PC, every picture it shows
// written to one file, followed by the end screen held for a few seconds.

#include <cstdint>
#include <string>

#include "hosts/capture/capture_options.h"
#include "hosts/headless/headless_options.h"

namespace capture {

struct Recording {
  std::string path;  // the format follows its extension
  uint32_t scale = default_scale;
  headless::Script script;
};

// Runs the intro and writes the file; returns the exit code: 0 done, 2 a file that cannot be
// written at all (nothing run), 1 a failure midway, 128 + the signal when interrupted. Whatever
// the outcome, FILE is either complete or untouched.
int record(const Recording& recording);

}  // namespace capture
