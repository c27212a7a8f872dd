#include "hosts/callers/end_screen.h"

#include <algorithm>

#include "hosts/callers/glyph_writer.h"

namespace callers {
namespace {

// The text screen as cells at the top left of the caller's terminal.
Grid text_screen_grid(const vpc::Machine& pc, const Profile& profile) {
  Grid grid;
  grid.columns = profile.columns;
  grid.rows = profile.rows;
  grid.layout.columns = std::min<int>(profile.columns, vpc::text_columns);
  grid.layout.rows = std::min<int>(profile.rows, vpc::text_rows);
  // Without the blink bit, attribute bit 7 is the bright half of the backgrounds.
  const uint8_t paper_bits = pc.blink_enabled ? 0x07 : 0x0F;
  for (int row = 0; row < grid.layout.rows; ++row) {
    for (int column = 0; column < grid.layout.columns; ++column) {
      const vpc::TextCell& cell = pc.text[row][column];
      GlyphCell shown;
      // Code page 437's pictures of control codes would be controls to a BBS terminal.
      const bool control = cell.character < 0x20 || cell.character == 0x7F;
      shown.glyph = control && profile.dialect.charset == Charset::cp437 ? glyph::space
                    : cell.character == 0                                ? glyph::space
                                                                         : cell.character;
      shown.fg = cell.attribute & 0x0F;
      shown.bg = (cell.attribute >> 4) & paper_bits;
      if (!profile.dialect.ice) shown.bg &= 0x07;
      grid.cells.push_back(shown);
    }
  }
  return grid;
}

}  // namespace

std::string end_screen_bytes(const ExitRehearsal& rehearsal, const Profile& profile) {
  const vpc::Machine& pc = rehearsal.end_machine;
  std::string out;
  if (!rehearsal.end_cells && profile.dialect.charset == Charset::cp437 &&
      profile.columns == vpc::text_columns) {
    // Text mode set: colours as the mode leaves them, the screen cleared, the cursor top left.
    out = "\x1B[0m\x1B[2J\x1B[H\x1B[?7h";
    out.append(rehearsal.printed, rehearsal.printed_bytes);
    return out;
  }
  Dialect dialect = profile.dialect;
  dialect.colours = ColourForm::ansi16;
  write_changes(nullptr, text_screen_grid(pc, profile), dialect, out);
  out += "\x1B[0m\x1B[" + std::to_string(std::min<int>(pc.cursor_row + 1, profile.rows)) + ";" +
         std::to_string(std::min<int>(pc.cursor_column + 1, profile.columns)) + "H";
  return out;
}

}  // namespace callers
