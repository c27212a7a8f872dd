#pragma once

// What a caller's terminal can show, from what it said of itself (its telnet terminal type, its
// answer to CSI c, its size), and so which rendering and dialect it gets.

#include <string>

#include "hosts/callers/glyph_cells.h"

namespace callers {

enum class Rendering : uint8_t { automatic, sixel, truecolor, ansi };

// "auto", "sixel", "truecolor", "ansi"; false for anything else.
bool rendering_named(const std::string& name, Rendering& rendering);
const char* rendering_name(Rendering rendering);

// What the caller told, each part possibly missing.
struct TerminalReport {
  std::string terminal_type;  // lower case; empty when none came
  bool answered_attributes = false;
  bool sixel = false;         // attribute 4 in its CSI c answer
  bool cterm = false;         // a CTerm answer (CSI = ... c), or a CTerm terminal type
  int columns = 0, rows = 0;  // 0 when not known
};

struct Profile {
  Rendering rendering = Rendering::ansi;  // never automatic
  Dialect dialect;
  int columns = 80, rows = 25;
};

// The rendering asked for (automatic: the best the terminal says it has: sixel with attribute 4,
// truecolor for xterm-likes and CTerm, ansi otherwise), the dialect for the terminal (UTF-8 for
// xterm-likes, GNU screen and the Linux console, code page 437 for BBS terminals and unknown
// ones; iCE colours where bright backgrounds are known to work: CTerm, the BBS terminals known by
// name, every UTF-8 terminal), and the size, clamped as telnet's, 80 x 25 when the terminal told
// none.
Profile profile_for(Rendering asked, const TerminalReport& report);

}  // namespace callers
