#include "content/built_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "content/extra_glyph_art.h"
#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/glyph_art.h"
#include "core/scroller/scroller.h"
#include "vpc/virtual_pc.h"

namespace {

using content::BuiltTables;

BuiltTables built_from(const ContentFile& content) {
  BuiltTables built;
  std::string error;
  EXPECT_TRUE(content::build_tables(content, built, error)) << error;
  return built;
}

// The glyph of character in the built font, as rows of '.', '#' and '+'.
GlyphRows glyph_of(const BuiltTables& built, char character) {
  GlyphRows rows;
  const size_t glyph = built.charset.find(character);
  EXPECT_NE(glyph, std::string::npos) << character;
  for (size_t r = 0; r < 9; ++r) {
    for (size_t c = 0; c < 8; ++c) {
      uint8_t v = built.font_image[r * built.font_width + glyph * 8 + c];
      rows[r] += v == font_face ? '#' : v == font_shade ? '+' : '.';
    }
  }
  return rows;
}

GlyphRows rows_of(const GlyphArt& art) {
  GlyphRows rows;
  for (size_t r = 0; r < 9; ++r) rows[r] = art.rows[r];
  return rows;
}

const GlyphArt& shipped(char character) {
  for (const GlyphArt& art : extra_glyph_art) {
    if (art.character == character) return art;
  }
  ADD_FAILURE() << character;
  return extra_glyph_art[0];
}

TEST(BuiltTables, NothingGivenIsTheFaithfulIntroByteForByte) {
  const BuiltTables built = built_from(ContentFile{});
  EXPECT_TRUE(std::equal(built.start_palette.begin(), built.start_palette.end(), start_palette));
  EXPECT_EQ(built.charset, std::string(charset, glyph_count));
  EXPECT_EQ(built.font_width, font_width);
  ASSERT_EQ(built.font_image.size(), sizeof font_image.pixels);
  EXPECT_EQ(std::memcmp(built.font_image.data(), font_image.pixels, built.font_image.size()), 0);
  EXPECT_EQ(built.scroll_text, std::string(scroll_text, scroll_text_length + 1));
  EXPECT_EQ(built.end_text, std::string(end_text.bytes, end_text_length));
  EXPECT_TRUE(built.end_cells.empty());

  // And the table made of it reads exactly as the intro's own.
  const IntroTable table = content::intro_table_of(built);
  EXPECT_EQ(std::memcmp(table.font_image, font_image.pixels, sizeof font_image.pixels), 0);
  EXPECT_STREQ(table.scroll_text, scroll_text);
  // The faithful bytes end at their '$', with no zero after them to compare up to.
  EXPECT_EQ(std::string(table.end_text, end_text_length),
            std::string(end_text.bytes, end_text_length));
  EXPECT_EQ(table.glyph_count, glyph_count);
  EXPECT_EQ(table.font_width, font_width);
}

TEST(BuiltTables, TheFontKeepsTheFaithfulGlyphsInPlaceAndAddsWhatTheTextUses) {
  ContentFile content;
  const GlyphRows own_colon = {"........", "..##....", "..##....", "........", "........",
                               "..##....", "..##....", "........", "........"};
  const GlyphRows own_a = {"########", "#......#", "#......#", "#......#", "########",
                           "#......#", "#......#", "#......#", "#......#"};
  const GlyphRows own_capital_q = {"+++++++.", "+.....+.", "+.....+.", "+.....+.", "+.....+.",
                                   "+.....+.", "+...+.+.", "+++++++.", "......+."};
  content.glyphs[':'] = own_colon;
  content.glyphs['a'] = own_a;
  content.glyphs['Q'] = own_capital_q;
  content.glyphs['~'] = own_a;  // drawn but never used: not carried
  content.scroll_text = "Qq Aa: bbs.example.org/x!! @ ";
  const BuiltTables built = built_from(content);

  // The 39 first, redrawn where drawn; then, in byte order, each other character the text uses.
  EXPECT_EQ(built.charset, std::string(charset, glyph_count) + "!/:@Q");
  EXPECT_EQ(built.font_width, 44 * 8);
  EXPECT_EQ(glyph_of(built, 'a'), own_a);
  EXPECT_EQ(glyph_of(built, 'b'), rows_of(glyph_art[1]));
  EXPECT_EQ(glyph_of(built, ':'), own_colon);
  EXPECT_EQ(glyph_of(built, '!'), rows_of(shipped('!')));
  EXPECT_EQ(glyph_of(built, '/'), rows_of(shipped('/')));
  EXPECT_EQ(glyph_of(built, 'Q'), own_capital_q);
  // A capital without a glyph of its own is its small letter's; the text keeps every character.
  EXPECT_EQ(built.scroll_text, std::string("Qq aa: bbs.example.org/x!! @ ") + '\0');
}

TEST(BuiltTables, AFontOfFortyGlyphsStaysTheScreensWidth) {
  ContentFile content;
  content.scroll_text = "a:b";
  const BuiltTables built = built_from(content);
  EXPECT_EQ(built.charset.size(), 40u);
  EXPECT_EQ(built.font_width, 320) << "the 40th glyph takes the columns the faithful font leaves";
}

// Prints the end screen on the virtual PC as the intro does and returns its rows.
std::vector<std::string> shown_rows(const BuiltTables& built, uint8_t& cursor_row) {
  vpc::power_on();
  set_text_mode();
  if (!built.end_text.empty()) {
    print_text(built.end_text.c_str());
  } else {
    write_text_cells(content::intro_table_of(built).end_cells);
  }
  std::vector<std::string> rows;
  for (const auto& row : vpc::machine.text) {
    std::string text;
    for (const vpc::TextCell& cell : row) text += char(cell.character);
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  cursor_row = vpc::machine.cursor_row;
  return rows;
}

TEST(BuiltTables, PlainTextShowsEveryRowWithoutScrolling) {
  struct Case {
    const char* name;
    std::string text;
    bool printed;  // through DOS's print, else written into text memory
    uint8_t cursor_row;
  };
  std::string rows23, rows25;
  for (int i = 1; i <= 23; ++i) rows23 += "row " + std::to_string(i) + "\n";
  for (int i = 1; i <= 25; ++i) rows25 += std::string(80, char('A' + i)) + "\r\n";
  const Case cases[] = {
      {"one line", "hello", true, 2},
      {"empty rows above", "\n\nthird\n", true, 4},
      {"a full 80-column row", std::string(80, 'x') + "\nnext\n", true, 3},
      {"23 rows", rows23, true, 24},
      {"25 full rows", rows25, false, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFile content;
    content.end_screen = EndScreen{EndScreenKind::plain_text, "end.txt", c.text};
    const BuiltTables built = built_from(content);
    EXPECT_EQ(!built.end_text.empty(), c.printed);
    uint8_t cursor_row = 0;
    const std::vector<std::string> rows = shown_rows(built, cursor_row);
    std::vector<std::string> expected;
    std::string text = c.text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    for (size_t start = 0; start <= text.size();) {
      size_t end = std::min(text.find('\n', start), text.size());
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      expected.push_back(line);
      start = end + 1;
    }
    expected.resize(25);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(cursor_row, c.cursor_row);
  }
}

TEST(BuiltTables, AnsiArtBecomesCellsWithItsCursorColoursAndSauce) {
  ContentFile content;
  std::string art = "\x1b[1;33mHi\x1b[0m\r\n\x1b[44m \x1b[5mX";
  // A SAUCE record with iCE colours: title, author, group, and flag bit 0.
  std::string sauce = "\x1aSAUCE00";
  auto field = [&](const std::string& s, size_t n) { sauce += s + std::string(n - s.size(), ' '); };
  field("Board Art", 35);
  field("someone", 20);
  field("a group", 20);
  sauce += "20261218";
  sauce += std::string(4, '\0');
  sauce += std::string("\x01\x01", 2);  // a character file, ANSI
  sauce += std::string(8, '\0');
  sauce += std::string("\0\x01", 2);  // no comments, iCE colours
  sauce += std::string(22, '\0');
  content.end_screen = EndScreen{EndScreenKind::ansi_art, "end.ans", art + sauce};
  const BuiltTables built = built_from(content);
  EXPECT_TRUE(built.end_text.empty());
  ASSERT_EQ(built.end_cells.size(), 2u * 80 * 2);
  EXPECT_EQ(built.end_cells[0], 'H');
  EXPECT_EQ(built.end_cells[1], 0x0E) << "bright yellow on black";
  EXPECT_EQ(built.end_cells[160 + 1], 0x17) << "light grey on blue";
  EXPECT_EQ(built.end_cells[162], 'X');
  EXPECT_EQ(built.end_cells[163], 0x97) << "blink: bit 7";
  EXPECT_EQ(built.cursor_row, 1);
  EXPECT_EQ(built.cursor_column, 2);
  EXPECT_TRUE(built.bright_backgrounds);
  EXPECT_EQ(built.sauce_title, "Board Art");
  EXPECT_EQ(built.title, "Board Art");
  EXPECT_EQ(built.author, "someone");
  EXPECT_EQ(built.group, "a group");
}

// The title the window, the page, the recordings and FILE_ID.DIZ show, in code page 437 and as
// the UTF-8 the window and the videos' tag are given.
TEST(BuiltTables, TheBoardsTitleIsItsKeyElseTheArtsElseTheName) {
  struct Case {
    const char* what;
    std::optional<std::string> key;
    std::string sauce_title, name, title, text;
  };
  const Case cases[] = {
      {"the faithful intro", std::nullopt, "", "KORVEL", "Korvel BBS", "Korvel BBS"},
      {"a board's name", std::nullopt, "", "NOVA", "NOVA", "NOVA"},
      {"the art's title", std::nullopt, "Nova \xB0\xB1 caf\x82", "NOVA", "Nova \xB0\xB1 caf\x82",
       "Nova ░▒ café"},
      {"the key before the art's", "\xC9\xCD\xBB Nova", "Art", "NOVA", "\xC9\xCD\xBB Nova",
       "╔═╗ Nova"},
      {"a key of spaces", "   ", "Art", "NOVA", "Art", "Art"},
      {"the key under the faithful name", "KORVEL", "", "KORVEL", "KORVEL", "KORVEL"},
      // A title is one line: the bytes that end a line, ring, escape or end a DOS file are spaces.
      {"control bytes in the art's", std::nullopt, "\x1B[1mNova\x07\r\nBBS\x1A\r\n\x7F", "NOVA",
       "[1mNova BBS", "[1mNova BBS"},
      {"an art's title of nothing but control bytes", std::nullopt, "\r\n\x1A", "NOVA", "NOVA",
       "NOVA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentFile content;
    content.name = c.name;
    content.title = c.key;
    BuiltTables built = built_from(content);
    built.title = content::board_title(content, c.sauce_title);
    EXPECT_EQ(built.title, c.title);
    EXPECT_EQ(content::title_text(built), c.text);
  }
  // Without an end screen build_tables finds the same.
  ContentFile content;
  content.title = "Own";
  EXPECT_EQ(built_from(content).title, "Own");
  EXPECT_EQ(built_from(ContentFile{}).title, "Korvel BBS");
}

// Named where the content file names it, as the reader's own faults are.
TEST(BuiltTables, ArtTallerThanTheScreenIsRefusedWithItsFileAndRowCount) {
  ContentFile content;
  std::string art;
  for (int i = 0; i < 30; ++i) art += "line\r\n";
  content.end_screen = EndScreen{EndScreenKind::ansi_art, "art/end.ans", art, "intro.toml:3:14: "};
  BuiltTables built;
  std::string error;
  EXPECT_FALSE(content::build_tables(content, built, error));
  EXPECT_EQ(error.rfind("intro.toml:3:14: end_screen: 'art/end.ans': ", 0), 0u) << error;
  EXPECT_NE(error.find("30 rows"), std::string::npos) << error;
}

uint32_t read32(const std::vector<uint8_t>& block, size_t at) {
  return block[at] | block[at + 1] << 8 | block[at + 2] << 16 | uint32_t(block[at + 3]) << 24;
}

TEST(ContentBlock, TheTableThenEachPartWithPointersFromTheBase) {
  struct Case {
    const char* name;
    bool cells;
  };
  for (const Case& c : {Case{"printed end screen", false}, Case{"cells", true}}) {
    SCOPED_TRACE(c.name);
    ContentFile content;
    content.scroll_text = "Hi!";
    if (c.cells) content.end_screen = EndScreen{EndScreenKind::ansi_art, "e.ans", "\x1b[31mred"};
    const BuiltTables built = built_from(content);
    const uint32_t base = 0x1234;
    const std::vector<uint8_t> block = content::content_block(built, base);
    // Each part where its pointer says, holding exactly the built bytes.
    auto part_at = [&](size_t pointer, const void* bytes, size_t count) {
      const uint32_t address = read32(block, pointer);
      ASSERT_GE(address, base + 36);
      ASSERT_LE(address - base + count, block.size());
      EXPECT_EQ(std::memcmp(block.data() + (address - base), bytes, count), 0) << pointer;
    };
    part_at(0, built.start_palette.data(), 69);
    part_at(4, built.charset.data(), built.charset.size());
    part_at(8, built.font_image.data(), built.font_image.size());
    part_at(12, built.scroll_text.data(), built.scroll_text.size());
    EXPECT_EQ(block[32] | block[33] << 8, built.charset.size());
    EXPECT_EQ(block[34] | block[35] << 8, built.font_width);
    if (c.cells) {
      EXPECT_EQ(read32(block, 16), 0u);
      part_at(20, built.end_cells.data(), built.end_cells.size());
      EXPECT_EQ(block[24] | block[25] << 8, 80);
      EXPECT_EQ(block[26], 0);
      EXPECT_EQ(block[27], 3);
    } else {
      part_at(16, built.end_text.data(), built.end_text.size());
      EXPECT_EQ(read32(block, 20), 0u);
    }
    const size_t parts = 69 + built.charset.size() + built.font_image.size() +
                         built.scroll_text.size() + built.end_text.size() + built.end_cells.size();
    EXPECT_EQ(block.size(), 36 + parts) << "nothing between the parts";
  }
}

}  // namespace
