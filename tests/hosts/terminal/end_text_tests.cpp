#include "hosts/terminal/end_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_screen.h"

namespace terminal {
namespace {

// A screen of light grey spaces with one row of art, as write_text_cells leaves it.
void screen_with(const std::string& characters, const std::string& attributes, bool ice) {
  vpc::power_on();
  for (auto& row : vpc::machine.text) {
    for (auto& cell : row) cell = {' ', vpc::default_text_attribute};
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    vpc::machine.text[1][i] = {uint8_t(characters[i]), uint8_t(attributes[i])};
  }
  vpc::machine.printed_rows = 3;
  vpc::machine.blink_enabled = !ice;
}

// Each row in the text palette's colours through SGR: black paper left as the terminal's own
// and only there trailing blanks dropped, bit 7 a bright background with iCE colours and a
// blink without, the colours reset before every line break.
TEST(ColouredEndText, CellsInTheirColours) {
  struct Case {
    const char* name;
    std::string characters, attributes;
    bool ice;
    ColourMode mode;
    std::string row;  // the second row; the empty first is left out, the empty third is not
  };
  const Case cases[] = {
      {"yellow on blue, then grey on black", "A B  ", "\x1E\x1E\x07\x07\x07", false,
       ColourMode::true_colour,
       "\x1B[0;38;2;255;255;85;48;2;0;0;170mA \x1B[0;38;2;170;170;170mB\x1B[0m"},
      {"trailing blanks on a paper of their own", "x  ", "\x07\x20\x20", false,
       ColourMode::true_colour,
       "\x1B[0;38;2;170;170;170mx\x1B[0;38;2;0;0;0;48;2;0;170;0m  \x1B[0m"},
      {"bit 7 with iCE: bright paper", "\xDB\xDC", "\xC4\xC4", true, ColourMode::true_colour,
       "\x1B[0;38;2;170;0;0;48;2;255;85;85m\xE2\x96\x88\xE2\x96\x84\x1B[0m"},
      {"bit 7 without: blinking, dark paper", "!", "\xC4", false, ColourMode::true_colour,
       "\x1B[0;5;38;2;170;0;0;48;2;170;0;0m!\x1B[0m"},
      {"256 colours", "\x03", "\x1F", false, ColourMode::xterm_256,
       "\x1B[0;38;5;231;48;5;19m\xE2\x99\xA5\x1B[0m"},
  };
  for (const Case& c : cases) {
    screen_with(c.characters, c.attributes, c.ice);
    EXPECT_EQ(coloured_screen_text(vpc::machine, c.mode), c.row + "\n\n") << c.name;
  }
}

// A row with nothing on it but a paper of its own is kept, as the art shows it.
TEST(ColouredEndText, ABlankRowOnColourIsKept) {
  screen_with("", "", false);
  vpc::machine.text[0][0] = {' ', 0x10};
  EXPECT_EQ(coloured_screen_text(vpc::machine, ColourMode::true_colour),
            "\x1B[0;38;2;0;0;0;48;2;0;0;170m \x1B[0m\n\n\n");
  EXPECT_EQ(support::screen_as_text(vpc::machine), "");
}

}  // namespace
}  // namespace terminal
