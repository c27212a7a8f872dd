#include "content/ansi_art.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace content {
namespace {

std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A SAUCE record (with comment_lines lines of comment before it) for ANSi art of width columns.
std::string sauce(const std::string& title, const std::string& author, const std::string& group,
                  uint8_t flags, uint8_t comment_lines = 0, uint8_t file_type = 1,
                  uint16_t width = 80) {
  std::string comments;
  if (comment_lines > 0) comments = "COMNT" + std::string(64u * comment_lines, 'c');
  std::string record = "SAUCE00";
  auto field = [&](const std::string& text, size_t size) {
    record += text + std::string(size - text.size(), ' ');
  };
  field(title, 35);
  field(author, 20);
  field(group, 20);
  field("20261218", 8);
  record += std::string(4, '\0');  // file size
  record += '\x01';                // character art
  record += static_cast<char>(file_type);
  record += static_cast<char>(width & 0xFF);
  record += static_cast<char>(width >> 8);
  record += std::string("\x19\0\0\0\0\0", 6);  // 25 rows
  record += static_cast<char>(comment_lines);
  record += static_cast<char>(flags);
  record += std::string(22, '\0');
  return "\x1A" + comments + record;
}

struct Cell {
  int row, column;
  char character;
  uint8_t attribute;
};

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Cell> cells;  // checked; every other cell is left as it was
  int rows_used, cursor_row, cursor_column;
};

const std::string esc = "\x1B[";

// Cells are given with their VGA attributes: 0x1C is bright red (ANSI 31) on blue (ANSI 44).
const Case cases[] = {
    {"plain text in light grey",
     "ab",
     {{0, 0, 'a', 0x07}, {0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}},
     1,
     0,
     2},
    {"ANSI's colour order as the VGA's",
     esc + "31;44mR" + esc + "34;41mB" + esc + "33;46mY" + esc + "36;43mC",
     {{0, 0, 'R', 0x14}, {0, 1, 'B', 0x41}, {0, 2, 'Y', 0x36}, {0, 3, 'C', 0x63}},
     1,
     0,
     4},
    {"green, magenta, black on white, white",
     esc + "32mG" + esc + "35mM" + esc + "30;47mK" + esc + "37;40mW",
     {{0, 0, 'G', 0x02}, {0, 1, 'M', 0x05}, {0, 2, 'K', 0x70}, {0, 3, 'W', 0x07}},
     1,
     0,
     4},
    {"bright foreground, kept across colour changes",
     esc + "1;31mr" + esc + "32mg",
     {{0, 0, 'r', 0x0C}, {0, 1, 'g', 0x0A}},
     1,
     0,
     2},
    {"blink is bit 7", esc + "5;44mx", {{0, 0, 'x', 0x97}}, 1, 0, 1},
    {"reverse swaps the colours, bright stays on the foreground",
     esc + "1;7;31;44mx",
     {{0, 0, 'x', 0x49}},
     1,
     0,
     1},
    {"0 resets everything", esc + "1;5;7;31;44m" + esc + "0mx", {{0, 0, 'x', 0x07}}, 1, 0, 1},
    {"no parameter is 0", esc + "1;31m" + esc + "mx", {{0, 0, 'x', 0x07}}, 1, 0, 1},
    {"an empty parameter is 0", esc + "1;31m" + esc + ";32mx", {{0, 0, 'x', 0x02}}, 1, 0, 1},
    {"CR and LF",
     "ab\r\ncd\n\re\nf",
     {{0, 0, 'a', 7}, {1, 0, 'c', 7}, {2, 0, 'e', 7}, {3, 1, 'f', 7}, {3, 0, ' ', 7}},
     4,
     3,
     2},
    {"the 81st character goes to the next row",
     std::string(80, 'a') + "b",
     {{0, 79, 'a', 7}, {1, 0, 'b', 7}},
     2,
     1,
     1},
    {"a full row leaves the cursor on the next", std::string(80, 'a'), {{0, 79, 'a', 7}}, 1, 1, 0},
    {"tab to the next multiple of 8",
     "a\tb\t\tc",
     {{0, 0, 'a', 7}, {0, 8, 'b', 7}, {0, 24, 'c', 7}},
     1,
     0,
     25},
    {"tab stops at the last column", std::string(78, ' ') + "\tx", {{0, 79, 'x', 7}}, 1, 1, 0},
    {"backspace, bell; other control bytes are glyphs",
     "ab\bc\x07\x10\x01",
     {{0, 0, 'a', 7}, {0, 1, 'c', 7}, {0, 2, '\x10', 7}, {0, 3, '\x01', 7}},
     1,
     0,
     4},
    {"up, down, right, left by 1",
     "\r\n\r\n  x" + esc + "Ay" + esc + "Bz" + esc + "Cw" + esc + "D" + esc + "Dv",
     {{2, 2, 'x', 7}, {1, 3, 'y', 7}, {2, 4, 'z', 7}, {2, 6, 'w', 7}, {2, 5, 'v', 7}},
     3,
     2,
     6},
    {"moves with counts",
     esc + "10B" + esc + "20C" + "x" + esc + "4A" + esc + "6Dy" + esc + "0Cz",
     {{10, 20, 'x', 7}, {6, 15, 'y', 7}, {6, 17, 'z', 7}},
     11,
     6,
     18},
    {"moves clamped at the top, left and bottom edges; right as far as the last column",
     esc + "5A" + esc + "9Da" + esc + "99B" + esc + "78Cb",
     {{0, 0, 'a', 7}, {24, 79, 'b', 7}},
     25,
     24,
     0},
    {"H and f are row;column from 1",
     esc + "3;5Ha" + esc + "10;2fb" + esc + "Hc" + esc + ";7Hd" + esc + "4He",
     {{2, 4, 'a', 7}, {9, 1, 'b', 7}, {0, 0, 'c', 7}, {0, 6, 'd', 7}, {3, 0, 'e', 7}},
     10,
     3,
     1},
    {"H clamped to the screen's rows and its first column",
     esc + "99;80Ha" + esc + "0;0Hb",
     {{24, 79, 'a', 7}, {0, 0, 'b', 7}},
     25,
     0,
     1},
    {"save and restore",
     esc + "5;5H" + esc + "s" + esc + "1;1Ha" + esc + "ub",
     {{0, 0, 'a', 7}, {4, 4, 'b', 7}},
     5,
     4,
     5},
    {"2J clears in the current colours and goes home",
     "abc\r\n" + esc + "44m" + esc + "2J" + esc + "2Bx",
     {{0, 0, ' ', 0x17}, {1, 0, ' ', 0x17}, {24, 79, ' ', 0x17}, {2, 0, 'x', 0x17}},
     3,
     2,
     1},
    {"K erases to the end of the line in the current colours",
     std::string(80, 'a') + esc + "1;1H" + esc + "3C" + esc + "41m" + esc + "K",
     {{0, 2, 'a', 7}, {0, 3, ' ', 0x47}, {0, 79, ' ', 0x47}},
     1,
     0,
     3},
    {"unknown sequences and a lone ESC are passed over",
     esc + "?7h" + esc + "1ZA\x1B" + "B" + esc + "3;1J" + "C",
     {{0, 0, 'A', 7}, {0, 1, 'B', 7}, {0, 2, 'C', 7}},
     1,
     0,
     3},
    {"nothing after the end-of-file byte",
     "ab\x1A" + esc + "5;5Hc",
     {{0, 1, 'b', 7}, {4, 4, ' ', 7}},
     1,
     0,
     2},
    {"SAUCE is not shown",
     "ab" + sauce("Title", "Me", "Us", 0),
     {{0, 2, ' ', 7}, {1, 0, ' ', 7}},
     1,
     0,
     2},
    {"SAUCE without the end-of-file byte before it",
     "ab" + sauce("T", "A", "G", 0).substr(1),
     {{0, 2, ' ', 7}},
     1,
     0,
     2},
    {"nor its comments",
     "ab" + sauce("T", "A", "G", 0, 2),
     {{0, 2, ' ', 7}, {1, 0, ' ', 7}},
     1,
     0,
     2},
    {"the last row filled to its end", esc + "25;80Hx", {{24, 79, 'x', 7}}, 25, 24, 0},
    {"a full row and CR LF leave a blank row, as in DOS",
     std::string(80, 'a') + "\r\nb",
     {{0, 79, 'a', 7}, {1, 0, ' ', 7}, {2, 0, 'b', 7}},
     3,
     2,
     1},
    {"ANSI music, M, N and |, up to its 0Eh, is left out",
     "a" + esc + "MFT120 L8 O3 C D E\x0E" + "b" + esc + "N C\x0E" + "c" + esc + "|MB ab\x0E" + "d",
     {{0, 0, 'a', 7}, {0, 1, 'b', 7}, {0, 2, 'c', 7}, {0, 3, 'd', 7}, {0, 4, ' ', 7}},
     1,
     0,
     4},
    {"M with a count is no music, 0Eh alone is a note",
     esc + "2Ma\x0E",
     {{0, 0, 'a', 7}, {0, 1, '\x0E', 7}},
     1,
     0,
     2},
    {"UTF-8 art read as code page 437",
     esc + "1;31m" + "█▀ é\r\n░" + esc + "0m½",
     {{0, 0, '\xDB', 0x0C},
      {0, 1, '\xDF', 0x0C},
      {0, 2, ' ', 0x0C},
      {0, 3, '\x82', 0x0C},
      {1, 0, '\xB0', 0x0C},
      {1, 1, '\xAB', 7}},
     2,
     1,
     2},
    {"in UTF-8, the pictures of control bytes are characters",
     "•◘○◙♪→←x",
     {{0, 0, '\x07', 7},
      {0, 1, '\x08', 7},
      {0, 2, '\x09', 7},
      {0, 3, '\x0A', 7},
      {0, 4, '\x0D', 7},
      {0, 5, '\x1A', 7},
      {0, 6, '\x1B', 7},
      {0, 7, 'x', 7}},
     1,
     0,
     8},
    {"a UTF-8 byte order mark is no character",
     "\xEF\xBB\xBF"
     "é",
     {{0, 0, '\x82', 7}},
     1,
     0,
     1},
    {"code page 437 that is not UTF-8 as a whole stays code page 437",
     "\xC9\xCD\xBB\xC3\xA9",
     {{0, 0, '\xC9', 7},
      {0, 1, '\xCD', 7},
      {0, 2, '\xBB', 7},
      {0, 3, '\xC3', 7},
      {0, 4, '\xA9', 7}},
     1,
     0,
     5},
    {"code page 437 that is UTF-8 only of characters code page 437 lacks stays code page 437",
     "\xC4\xBF ab",
     {{0, 0, '\xC4', 7}, {0, 1, '\xBF', 7}},
     1,
     0,
     5},
};

TEST(AnsiArt, DrawsEachCase) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsiScreen screen;
    std::string error;
    ASSERT_TRUE(read_ansi_art(bytes_of(c.bytes), screen, error)) << error;
    for (const Cell& cell : c.cells) {
      SCOPED_TRACE("row " + std::to_string(cell.row) + " column " + std::to_string(cell.column));
      EXPECT_EQ(screen.cells[cell.row][cell.column].character, uint8_t(cell.character));
      EXPECT_EQ(screen.cells[cell.row][cell.column].attribute, cell.attribute);
    }
    EXPECT_EQ(screen.rows_used, c.rows_used);
    EXPECT_EQ(screen.cursor_row, c.cursor_row);
    EXPECT_EQ(screen.cursor_column, c.cursor_column);
  }
}

TEST(AnsiArt, SauceNamesTheArtAndItsColours) {
  const struct {
    const char* what;
    std::string bytes;
    bool ice_colours;
    const char *title, *author, *group;
  } table[] = {
      {"no record", "ab", false, "", "", ""},
      {"trimmed fields", "ab" + sauce("  End screen", "Sysop", "The Board", 0), false, "End screen",
       "Sysop", "The Board"},
      {"iCE colours", "ab" + sauce("T", "A", "G", 1), true, "T", "A", "G"},
      {"iCE colours with comments", "ab" + sauce("T", "A", "G", 1, 1), true, "T", "A", "G"},
      {"the flag means nothing in plain ASCII", "ab" + sauce("T", "A", "G", 1, 0, 0), false, "T",
       "A", "G"},
      {"a record too short is art", "SAUCE00", false, "", "", ""},
      {"a RIPscript's width is in pixels", "ab" + sauce("T", "A", "G", 0, 0, 3, 640), false, "T",
       "A", "G"},
      {"no width is 80 columns", "ab" + sauce("T", "A", "G", 0, 0, 1, 0), false, "T", "A", "G"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    AnsiScreen screen;
    std::string error;
    ASSERT_TRUE(read_ansi_art(bytes_of(c.bytes), screen, error)) << error;
    EXPECT_EQ(screen.ice_colours, c.ice_colours);
    EXPECT_EQ(screen.title, c.title);
    EXPECT_EQ(screen.author, c.author);
    EXPECT_EQ(screen.group, c.group);
  }
}

TEST(AnsiArt, RefusesArtTallerThanTheScreen) {
  std::string rows31;
  for (int r = 0; r < 31; ++r) rows31 += "row\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } table[] = {
      {"31 rows of text", rows31, "31 rows, at most 25 fit the screen"},
      {"a wrap off the last row", esc + "25;80Hxy", "26 rows, at most 25 fit the screen"},
      {"K below the screen", rows31.substr(0, 5 * 26) + esc + "K",
       "27 rows, at most 25 fit the screen"},
      {"a huge count of line feeds", std::string(200000, '\n') + "x",
       "100001 rows, at most 25 fit the screen"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    AnsiScreen screen;
    std::string error;
    EXPECT_FALSE(read_ansi_art(bytes_of(c.bytes), screen, error));
    EXPECT_EQ(error, c.error);
  }
  // Line feeds past the last row with nothing drawn there fit: the cursor stays on the screen.
  AnsiScreen screen;
  std::string error;
  ASSERT_TRUE(read_ansi_art(bytes_of(rows31.substr(0, 5 * 25) + "\r\n\r\n"), screen, error));
  EXPECT_EQ(screen.rows_used, 25);
  EXPECT_EQ(screen.cursor_row, 24);
}

// What cannot be shown on 80 columns of code page 437 is refused, naming the width or the
// character, rather than wrapped into stripes or printed as other characters.
TEST(AnsiArt, RefusesWhatEightyColumnsOfCodePage437CannotShow) {
  std::string full_rows;
  for (int r = 0; r < 14; ++r) full_rows += std::string(80, '#') + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } table[] = {
      {"a SAUCE width of 160", "ab" + sauce("T", "A", "G", 0, 0, 1, 160),
       "160 columns (as its SAUCE record says), at most 80 fit the screen"},
      {"a SAUCE width of 81 in plain ASCII", "ab" + sauce("T", "A", "G", 0, 0, 0, 81),
       "81 columns (as its SAUCE record says), at most 80 fit the screen"},
      {"a move right past the last column", std::string(70, 'a') + esc + "20Cb",
       "a cursor move to column 91 on row 1, at most 80 columns fit the screen"},
      {"a move right from the last column", "\r\n" + std::string(79, 'a') + esc + "C",
       "a cursor move to column 81 on row 2, at most 80 columns fit the screen"},
      {"H to column 81", esc + "3;81Hx",
       "a cursor move to column 81 on row 3, at most 80 columns fit the screen"},
      {"f to a far column below the screen", esc + "99;1000fx",
       "a cursor move to column 1000 on row 25, at most 80 columns fit the screen"},
      {"UTF-8 with a character code page 437 lacks", "ab\r\n█c✓d",
       "UTF-8 art with '✓' (U+2713) on row 2, column 3 (offset 8), which code page 437 has no "
       "character for"},
      {"UTF-8 with a control character code page 437 lacks", "█\xC2\x85",
       "UTF-8 art with U+0085 on row 1, column 2 (offset 3), which code page 437 has no character "
       "for"},
      {"UTF-8 with only characters code page 437 lacks", "a€",
       "UTF-8 art with '€' (U+20AC) on row 1, column 2 (offset 1), which code page 437 has no "
       "character for"},
      {"music without its end", "a" + esc + "MFT120 C D E\r\n",
       "ANSI music (ESC [ M) on row 1, column 2 has no 0Eh to end it before the end of the art"},
      {"music that meets an ESC first", esc + "N C D" + esc + "0mabc\x0E",
       "ANSI music (ESC [ N) on row 1, column 1 has no 0Eh to end it before the next ESC"},
      {"too tall, with the blank rows full rows leave", full_rows,
       "27 rows, at most 25 fit the screen; row 1 and 13 other rows fill all 80 columns and are "
       "followed by CR LF, which leaves a blank row after each as DOS does"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    AnsiScreen screen;
    std::string error;
    EXPECT_FALSE(read_ansi_art(bytes_of(c.bytes), screen, error));
    EXPECT_EQ(error, c.error);
  }
}

// A row filled to its last column has sent the cursor on to the next, so a line break after it
// leaves that one blank. DOS does the same, so the art is shown so; what it says is for make to
// pass on, once for the file.
TEST(AnsiArt, SaysWhereAFullRowAndALineBreakLeaveABlankRow) {
  const std::string full(80, '#');
  std::string thirteen;
  for (int r = 0; r < 13; ++r) thirteen += full + "\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* warning;  // null for none
  } table[] = {
      {"short rows", "ab\r\ncd\r\n", nullptr},
      {"a full row and CR LF", full + "\r\nb",
       "row 1 fills all 80 columns and is followed by CR LF, which leaves a blank row as DOS does"},
      {"a colour between them", "\r\n" + full + esc + "0m\r\n",
       "row 2 fills all 80 columns and is followed by CR LF, which leaves a blank row as DOS does"},
      {"a line feed alone", "\r\n\r\n" + full + "\nb",
       "row 3 fills all 80 columns and is followed by a line feed, which leaves a blank row as DOS "
       "does"},
      {"full rows one after the other, a line break after the last", full + full + "\r\n",
       "row 2 fills all 80 columns and is followed by CR LF, which leaves a blank row as DOS does"},
      {"every row, the last on the screen's last row", thirteen,
       "row 1 and 11 other rows fill all 80 columns and are followed by CR LF, which leaves a "
       "blank "
       "row after each as DOS does"},
      {"full rows with no line break", full + full + "b\r\n", nullptr},
      {"the screen's last row, whose blank row would be below it", esc + "25;1H" + full + "\r\n",
       nullptr},
      {"a move between them", full + esc + "A\r\n", nullptr},
      {"cleared after", full + "\r\n" + esc + "2Jx", nullptr},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    AnsiScreen screen;
    std::string error;
    ASSERT_TRUE(read_ansi_art(bytes_of(c.bytes), screen, error)) << error;
    const std::vector<std::string> expected =
        c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
    EXPECT_EQ(screen.warnings, expected);
  }
}

}  // namespace
}  // namespace content
