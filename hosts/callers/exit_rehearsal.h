#pragma once

// What follows a caller's Esc, learnt once before anyone calls: the intro is run to its end in a
// child process (the intro's own data starts from its built-in values once per process, and the
// server's process keeps its run for the broadcast), with Esc after its first frame. Its fade only
// dims the palette copy taken at start-up, which no frame changes, so the DAC of every fade pass
// is the same whichever frame a caller pressed Esc in; the end screen is the same for all.

#include <cstdint>
#include <string>

#include "core/palette/palette.h"
#include "vpc/virtual_pc.h"

namespace callers {

constexpr uint32_t max_printed_end_text = 16384;

struct ExitRehearsal {
  uint8_t fade_dacs[fade_frames][vpc::dac_components];  // after each pass of the fade
  vpc::Machine end_machine;  // the PC as the program left it: its text screen, cursor, palette
  uint32_t printed_bytes;    // what DOS printed, the end text (cut at max_printed_end_text)
  char printed[max_printed_end_text];
  uint32_t pass_frames;  // one pass of the scroll text
  bool end_cells;        // the end screen was written into text memory (a board's art)
};

// False, with a line in error, where the child could not be run.
bool rehearse_exit(ExitRehearsal& rehearsal, std::string& error);

}  // namespace callers
