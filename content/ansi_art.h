#pragma once

// ANSI art as a BBS or DOS's ANSI.SYS shows it, read onto the 80 x 25 text screen: the board's
// own end screen. CP437 bytes (or UTF-8, as PabloDraw and Moebius can save it), the SGR colours,
// the cursor moves, a SAUCE record taken off, ANSI music left out.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vpc/virtual_pc.h"

namespace content {

struct AnsiScreen {
  // Character and attribute as in VGA text memory: bits 0-3 foreground, 4-6 background, 7 blink
  // (or, with ice_colours, background + 8). Cells the art never reaches are light grey spaces.
  vpc::TextCell cells[vpc::text_rows][vpc::text_columns];
  // Rows 0 to rows_used - 1 hold everything the art drew.
  uint8_t rows_used;
  // Where the art leaves the cursor, 0-based; a line feed or wrap off the last row leaves it on
  // the last row, as nothing is drawn there.
  uint8_t cursor_row;
  uint8_t cursor_column;
  // SAUCE says attribute bit 7 is a bright background, not blinking.
  bool ice_colours;
  // From SAUCE, trimmed, in CP437; empty without a record.
  std::string title, author, group;
  // What the art does that is shown as DOS shows it but is likely not what its artist meant, one
  // line each ("row 7 fills all 80 columns and is followed by CR LF, ..."); empty when nothing.
  std::vector<std::string> warnings;
};

// Reads the art into out. False, with error saying why ("31 rows, at most 25 fit the screen"),
// when it does not fit the screen: taller than 25 rows, wider than 80 columns (as its SAUCE
// record says, or a move past the last column, which ANSI.SYS would pile into it), UTF-8 with a
// character code page 437 lacks, or ANSI music without its end. The caller adds the file's name.
bool read_ansi_art(std::span<const uint8_t> bytes, AnsiScreen& out, std::string& error);

}  // namespace content
