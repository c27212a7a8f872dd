#pragma once

// The bytes that bring a terminal from one grid of cells to the next, only the cells that changed.
// Pure: the same two grids and dialect give the same bytes, so that one writing serves every
// caller who was shown the same grid before. Each writing assumes nothing of the cursor or the
// colours the previous one left, and leaves the cursor where it may.

#include <string>

#include "hosts/callers/glyph_cells.h"

namespace callers {

// Appends to out what turns shown into next. With shown null (the terminal's contents unknown,
// or another size) the screen is cleared first and every cell written, autowrap turned off
// first (CSI ?7l, which later writings rely on: the session turns it back on) so that the last
// column never scrolls the screen. Otherwise only what shows differently is written, nothing at
// all for a grid that looks the same: a space's foreground and a full block's background show
// nothing, so neither is sent nor compared. Code page 437 glyphs go out as their bytes
// (Charset::cp437; its pictures of control codes as spaces, as the codes would not show them)
// or as UTF-8.
void write_changes(const Grid* shown, const Grid& next, const Dialect& dialect, std::string& out);

}  // namespace callers
