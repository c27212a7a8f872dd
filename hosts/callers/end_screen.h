#pragma once

// The end screen in a caller's terms. A terminal of code page 437 and 80 columns gets the faithful
// bytes exactly as DOS printed them, on a screen cleared as the text mode clears it, wrapping at
// column 80 as ANSI.SYS does. Every other terminal, and a board's end screen written into text
// memory (its ANSI art), gets the text screen as the PC shows it, cell by cell at its place, in
// the sixteen text colours (bright backgrounds where the art has them and the terminal takes
// them), the cursor where the PC left it.

#include <string>

#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/terminal_profile.h"

namespace callers {

std::string end_screen_bytes(const ExitRehearsal& rehearsal, const Profile& profile);

// What a caller's terminal is left with: colours reset, the cursor shown, autowrap on.
constexpr const char* terminal_restored = "\x1B[0m\x1B[?7h\x1B[?25h";

}  // namespace callers
