#include "hosts/terminal/console.h"

#include <gtest/gtest.h>

#include <string>

#include "core/intro/end_text.h"
#include "core/platform/platform.h"
#include "vpc/virtual_pc.h"

namespace {

TEST(ScreenWraps, Cases) {
  const std::string row(80, 'x');
  struct Case {
    std::string dos, terminal;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{"ab\r\n", "ab\r\n"},
           Case{row, row + "\r\n"},
           Case{row + row, row + "\r\n" + row + "\r\n"},
           Case{"\r\n" + row + "\r\n", "\r\n" + row + "\r\n\r\n"},  // the row after a full one
           Case{std::string(79, 'y') + "\rzz", std::string(79, 'y') + "\rzz"},
           Case{std::string(79, 'y') + "\bzz", std::string(79, 'y') + "\bz" + "z\r\n"},
           Case{std::string(79, 'y') + "\a\nz", std::string(79, 'y') + "\a\nz\r\n"},
       }) {
    EXPECT_EQ(terminal::with_screen_wraps(c.dos), c.terminal) << c.dos;
  }
}

// The terminal shows, row for row, what the PC's text screen shows after DOS printed the end text.
TEST(ScreenWraps, TheEndTextComesOutAsTheTextScreenShowsIt) {
  vpc::power_on();
  set_text_mode();
  print_text(end_text.bytes);
  std::string dos(end_text.bytes, end_text_length - 1);
  std::string shown = terminal::with_screen_wraps(dos);

  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = shown.find("\r\n", start);
    if (end == std::string::npos) {
      EXPECT_EQ(start, shown.size()) << "the text ends with a line break";
      break;
    }
    lines.push_back(shown.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), std::size_t(vpc::machine.cursor_row));
  for (std::size_t row = 0; row < vpc::text_rows; ++row) {
    std::string screen_row;
    for (const vpc::TextCell& cell : vpc::machine.text[row]) screen_row += char(cell.character);
    std::string line = row < lines.size() ? lines[row] : "";
    line.resize(vpc::text_columns, ' ');
    EXPECT_EQ(line, screen_row) << "row " << row + 1;
  }
}

}  // namespace
