/*
 * Copies DOS output while counting columns; LF and BEL leave the count alone.
 */
#include "hosts/terminal/console.h"

namespace terminal {

std::string with_screen_wraps(std::string_view dos_output) {
  std::string out;
  out.reserve(dos_output.size() + dos_output.size() / dos_columns * 2);
  int column = 0;
  for (char c : dos_output) {
    out += c;
    if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c != '\n' && c != '\a' && ++column == dos_columns) {
      // The 80th character wraps at once, so a CR LF right after it gives an empty line.
      out += "\r\n";
      column = 0;
    }
  }
  return out;
}

}  // namespace terminal
