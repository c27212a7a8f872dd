#include "core/intro/end_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/platform.h"
#include "core/scroller/scroller.h"
#include "tests/helpers/fresh_graphics.h"

namespace {

std::string text() { return std::string(end_text.bytes, end_text_length); }

std::string line(int n) { return text().substr(2 + (n - 1) * 80, 80); }

// Columns counted from 1.
std::string columns(int n, int first, int last) { return line(n).substr(first - 1, last - first + 1); }

TEST(EndText, IsFramedByLineBreaksAndEndsAtItsOnlyDollar) {
  std::string t = text();
  ASSERT_EQ(t.size(), 1285u);
  EXPECT_EQ(t.substr(0, 2), "\r\n");
  EXPECT_EQ(t.substr(1282, 3), "\r\n$");
  EXPECT_EQ(t.find('$'), 1284u);
  for (int i = 2; i < 1282; ++i) {
    ASSERT_TRUE(t[i] >= 0x20 && t[i] <= 0x7E) << "byte " << i << " is not printable";
  }
}

TEST(EndText, CreditsLineAndNumbers) {
  EXPECT_EQ(columns(1, 1, 36), "Code By Ostrand & Malbrun / Dorwanex");
  EXPECT_EQ(columns(1, 37, 39), "   ");
  EXPECT_EQ(columns(1, 40, 61), "Call Korvel BBS Now!!!");
  EXPECT_EQ(columns(1, 62, 62), " ");
  std::string short_form = columns(1, 63, 75);
  EXPECT_EQ(columns(1, 76, 80), "     ");
  EXPECT_EQ(columns(10, 1, 19), std::string(19, ' '));
  std::string long_form = columns(10, 20, 35);
  EXPECT_EQ(columns(10, 36, 80), std::string(45, ' '));

  // +CC-AREA-NUMBER and +CC-(0)AREA-NUMBER write the number the scroll text gives.
  std::string scrolled(scroll_text + 186, 12);
  EXPECT_EQ(short_form, "+" + scrolled);
  std::size_t hyphen = scrolled.find('-');
  EXPECT_EQ(long_form, "+" + scrolled.substr(0, hyphen) + "-(0)" + scrolled.substr(hyphen + 1));
}

TEST(EndText, BlankLinesAreBlank) {
  for (int n : {2, 3, 9, 11, 12, 13, 14, 15, 16}) EXPECT_EQ(line(n), std::string(80, ' ')) << n;
}

// The logo: five lines, Korvel in columns 2 to 42, Bbs in 45 to 64, drawn with few characters.
TEST(EndText, LogoKeepsItsFrame) {
  struct Frame {
    int line, first, last;
    std::string allowed;
  };
  for (const Frame& f : {Frame{4, 2, 51, "_"}, Frame{5, 2, 64, "_\\"}, Frame{6, 3, 64, "_\\/|"},
                         Frame{7, 3, 64, "_\\/|"}, Frame{8, 3, 64, "_/|("}}) {
    SCOPED_TRACE(f.line);
    std::string l = line(f.line);
    EXPECT_EQ(l.find_first_not_of(' ') + 1, static_cast<std::size_t>(f.first));
    EXPECT_EQ(l.find_last_not_of(' ') + 1, static_cast<std::size_t>(f.last));
    EXPECT_EQ(columns(f.line, 43, 44), "  ");
    for (int c = 1; c <= 80; ++c) {
      if (f.line == 8 && c >= 60 && c <= 63) continue;  // the artist's signature
      char ch = l[c - 1];
      EXPECT_TRUE(ch == ' ' || f.allowed.find(ch) != std::string::npos)
          << "column " << c << " has '" << ch << "'";
    }
  }
  EXPECT_EQ(columns(4, 10, 44), std::string(35, ' ')) << "only the capitals' tops on line 4";
  EXPECT_EQ(columns(8, 64, 64), "/");
}

TEST(EndText, PrintsOntoRows2To17AndLeavesTheCursorOnRow19) {
  fresh_graphics_screen();
  set_text_mode();
  print_text(end_text.bytes);
  const auto& screen = vpc::machine.text;
  auto row = [&](int r) {
    std::string s;
    for (const vpc::TextCell& cell : screen[r - 1]) s += static_cast<char>(cell.character);
    return s;
  };
  EXPECT_EQ(row(1), std::string(80, ' '));
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(row(n + 1), line(n)) << "line " << n;
  EXPECT_EQ(row(18), std::string(80, ' '));
  EXPECT_EQ(vpc::machine.cursor_row + 1, 19);
  EXPECT_EQ(vpc::machine.cursor_column + 1, 1);
}

}  // namespace
