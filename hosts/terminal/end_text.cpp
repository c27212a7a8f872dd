/*
 * Turns text memory into lines of UTF-8 with SGR colours: a cell's attribute picks its text
 * colours, the DAC gives their RGB, and terminal_colour fits that to the mode. Within a row a
 * sequence goes out only where the attribute changes, and every row starts from the terminal's own
 * colours.
 */
#include "hosts/terminal/end_text.h"

#include <cstdint>

#include "support/text_screen.h"
#include "support/utf8.h"

namespace terminal {
namespace {

Rgb text_colour(const vpc::Machine& pc, uint8_t colour) {
  const uint8_t* dac = pc.dac + 3 * vpc::text_colour_entry(colour);
  return {vpc::widen_six_bits(dac[0]), vpc::widen_six_bits(dac[1]), vpc::widen_six_bits(dac[2])};
}

std::string sgr_colour(bool background, Colour colour, ColourMode mode) {
  const std::string kind = background ? "48" : "38";
  if (mode == ColourMode::xterm_256) return kind + ";5;" + std::to_string(colour);
  return kind + ";2;" + std::to_string(colour >> 16) + ";" + std::to_string(colour >> 8 & 0xFF) +
         ";" + std::to_string(colour & 0xFF);
}

}  // namespace

std::string coloured_screen_text(const vpc::Machine& pc, ColourMode mode) {
  // With blinking on, bit 7 is no colour bit: attribute 9Eh then has background 1, and with
  // blinking off background 9.
  const uint8_t background_bits = pc.blink_enabled ? 0x07 : 0x0F;
  auto background = [&](const vpc::TextCell& cell) {
    return (cell.attribute >> 4) & background_bits;
  };
  // A blank on a coloured background still shows its colour.
  auto blank = [&](const vpc::TextCell& cell) {
    return support::blank_character(cell.character) && background(cell) == 0;
  };
  std::string text;
  support::for_each_shown_row(pc, blank, [&](uint32_t row, uint32_t length) {
    int shown = -1;  // the attribute the terminal has been told, -1 for its own colours
    for (uint32_t column = 0; column < length; ++column) {
      const vpc::TextCell& cell = pc.text[row][column];
      const uint8_t attribute = cell.attribute;
      if (attribute != shown) {
        const uint8_t paper = background(cell);
        // The leading 0 clears the blink and background of the cells before, so each is added only
        // when wanted: attribute 1Eh in 256 colours gives 0;38;5;n;48;5;m.
        text += "\x1B[0;";
        if (pc.blink_enabled && (cell.attribute & 0x80)) text += "5;";
        text +=
            sgr_colour(false, terminal_colour(text_colour(pc, cell.attribute & 0x0F), mode), mode);
        if (paper != 0)
          text += ";" + sgr_colour(true, terminal_colour(text_colour(pc, paper), mode), mode);
        text += "m";
        shown = attribute;
      }
      // A zero cell becomes a space so that it still takes up its column.
      support::append_utf8(cell.character == 0 ? U' ' : support::code_page_437(cell.character),
                           text);
    }
    if (shown >= 0) text += "\x1B[0m";
    text += '\n';
  });
  return text;
}

}  // namespace terminal
