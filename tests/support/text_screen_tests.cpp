#include "support/text_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/intro/end_text.h"
#include "core/platform/platform.h"

namespace support {
namespace {

// A PSF1 font of 256 glyphs whose glyph g has every row g, optionally with a Unicode table.
std::vector<uint8_t> psf1(uint8_t height, const std::vector<std::vector<uint16_t>>& table) {
  std::vector<uint8_t> bytes{0x36, 0x04, static_cast<uint8_t>(table.empty() ? 0 : 2), height};
  for (int g = 0; g < 256; ++g) bytes.insert(bytes.end(), height, static_cast<uint8_t>(g));
  for (int g = 0; g < 256 && !table.empty(); ++g) {
    std::vector<uint16_t> codes = g < int(table.size()) ? table[g] : std::vector<uint16_t>{};
    codes.push_back(0xFFFF);
    for (uint16_t c : codes) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return bytes;
}

// A PSF2 font whose glyph g has every byte g, no Unicode table; the header's fields as given.
struct Psf2Header {
  uint32_t header_size = 32;
  uint32_t glyph_count = 256;
  uint32_t glyph_bytes = 16;
  uint32_t height = 16;
  uint32_t width = 8;
};
std::vector<uint8_t> psf2(const Psf2Header& h, uint32_t glyphs_stored = 256) {
  // A header size past the end of the file is written as it is, with nothing after the fields.
  const bool past_the_end = glyphs_stored == 0;
  std::vector<uint8_t> bytes;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v :
       {0x864ab572u, 0u, h.header_size, 0u, h.glyph_count, h.glyph_bytes, h.height, h.width}) {
    word(v);
  }
  if (!past_the_end) bytes.resize(std::max<std::size_t>(bytes.size(), h.header_size), 0);
  for (uint32_t g = 0; g < glyphs_stored; ++g) {
    bytes.insert(bytes.end(), h.glyph_bytes, static_cast<uint8_t>(g));
  }
  return bytes;
}

class FontFile : public testing::Test {
 protected:
  void write(const std::vector<uint8_t>& bytes, bool gzipped) {
    if (gzipped) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
      gzclose(f);
    } else {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = testing::TempDir() + "font-" + std::to_string(getpid()) + ".psf.gz";
};

TEST_F(FontFile, WithoutATableKeepsTheFontsOwnOrder) {
  write(psf1(16, {}), false);
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows('A')[0], 'A');
  EXPECT_EQ(font.rows(0xDB)[15], 0xDB);
}

TEST_F(FontFile, ItsUnicodeTablePlacesTheCharacters) {
  // Glyph 3 shows 'A' and, after a sequence mark, a combination that must not count; glyph 7
  // shows 'z' and a character of code page 437's upper half.
  std::vector<std::vector<uint16_t>> table(256);
  table[3] = {0x0041, 0xFFFE, 0x0042, 0x0301};
  table[7] = {0x00E9, 0x007A};
  write(psf1(16, table), true);
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows('A')[5], 3);
  EXPECT_EQ(font.rows('z')[5], 7);
  EXPECT_EQ(font.rows(0x82)[5], 7);   // é
  EXPECT_EQ(font.rows('B')[5], 'B');  // only inside a sequence: left as it was
}

TEST_F(FontFile, OtherSizesAndOtherFilesAreRefused) {
  ConsoleFont font;
  std::string error;
  write(psf1(8, {}), true);
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;
  write({'h', 'e', 'l', 'l', 'o'}, false);
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("PSF1"), std::string::npos) << error;
  std::vector<uint8_t> cut = psf1(16, {});
  cut.resize(1000);
  write(cut, true);
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_FALSE(load_console_font(path + ".absent", font, error));
  EXPECT_NE(error.find("cannot open: No such file or directory"), std::string::npos) << error;
}

TEST_F(FontFile, Psf2OfEightBySixteenLoads) {
  write(psf2({}), true);
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows('A')[15], 'A');
  // A header longer than 32 bytes puts the glyphs after it.
  write(psf2({.header_size = 40}), false);
  ASSERT_TRUE(load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows('A')[0], 'A');
}

// Each header a broken or foreign font may have: refused with what is wrong, never read past the
// end of the file nor drawn from the header's own bytes.
TEST_F(FontFile, Psf2HeadersThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    Psf2Header header;
    uint32_t glyphs_stored;
    const char* says;
  };
  const Case cases[] = {
      {"a 16 x 32 font", {.glyph_bytes = 64, .height = 32, .width = 16}, 256, "glyphs are 16 x 32"},
      {"an 8 x 14 font", {.glyph_bytes = 14, .height = 14}, 256, "glyphs are 8 x 14"},
      {"a header under 32 bytes", {.header_size = 16}, 256, "PSF2 header of 16 bytes"},
      {"a header past the end", {.header_size = 1 << 19}, 0, "PSF2 header of 524288 bytes"},
      {"a glyph size that disagrees", {.glyph_bytes = 32}, 256, "glyphs of 32 bytes"},
      {"a glyph count that would wrap", {.glyph_count = 0x10000001}, 256, "268435457 glyphs"},
      {"glyphs missing", {.glyph_count = 512}, 300, "cut short"},
      {"too few glyphs", {.glyph_count = 128}, 128, "fewer than 256"},
  };
  for (const Case& c : cases) {
    write(psf2(c.header, c.glyphs_stored), false);
    ConsoleFont font;
    std::string error;
    EXPECT_FALSE(load_console_font(path, font, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(FontFile, AGzipCutShortIsRefused) {
  write(psf1(16, {}), true);
  std::vector<uint8_t> packed(1 << 16);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  packed.resize(std::fread(packed.data(), 1, packed.size(), f));
  std::fclose(f);
  packed.resize(packed.size() - 12);  // the end of the stream and its checksum
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(packed.data(), 1, packed.size(), f);
  std::fclose(f);
  ConsoleFont font;
  std::string error;
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// What is not a font file at all is refused at once: a FIFO nobody writes to would otherwise hold
// the end screen for ever, and a huge file would be read whole.
TEST_F(FontFile, OnlyRegularFilesOfAFontsSizeAreRead) {
  ConsoleFont font;
  std::string error;
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  std::remove(path.c_str());

  EXPECT_FALSE(load_console_font(testing::TempDir(), font, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  write({}, false);
  ASSERT_EQ(truncate(path.c_str(), 300 << 20), 0);  // sparse: nothing is written
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;

  // Small packed, huge unpacked.
  gzFile packed = gzopen(path.c_str(), "wb9");
  std::vector<uint8_t> zeros(1 << 20);
  for (int i = 0; i < 3; ++i) gzwrite(packed, zeros.data(), static_cast<unsigned>(zeros.size()));
  gzclose(packed);
  EXPECT_FALSE(load_console_font(path, font, error));
  EXPECT_NE(error.find("too large for a console font once unpacked"), std::string::npos) << error;
}

// A recording or the window with no font to draw the end screen in says where to get one.
TEST(AnyFont, AMissingFontSaysWhichPackageHasIt) {
  ConsoleFont font;
  std::string error;
  setenv("KORVEL_TEXT_FONT", "/nonexistent/font.psf.gz", 1);
  EXPECT_FALSE(load_any_console_font(font, error));
  unsetenv("KORVEL_TEXT_FONT");
  EXPECT_NE(error.find("/nonexistent/font.psf.gz"), std::string::npos) << error;
  EXPECT_NE(error.find("console-setup-linux"), std::string::npos) << error;
}

// The fonts of console-setup-linux, where installed: the VGA's letters are all different.
TEST(InstalledFont, HasDistinctAsciiGlyphs) {
  ConsoleFont font;
  std::string error;
  if (!load_any_console_font(font, error)) GTEST_SKIP() << error;
  int blank = 0;
  for (int c = 0x21; c <= 0x7E; ++c) {
    bool empty = true;
    for (uint32_t row = 0; row < glyph_height; ++row) empty = empty && font.rows(c)[row] == 0;
    blank += empty;
    for (int d = 0x21; d < c; ++d) {
      EXPECT_NE(std::vector<uint8_t>(font.rows(c), font.rows(c) + 16),
                std::vector<uint8_t>(font.rows(d), font.rows(d) + 16))
          << char(c) << " and " << char(d);
    }
  }
  EXPECT_EQ(blank, 0);
  for (uint32_t row = 0; row < glyph_height; ++row) EXPECT_EQ(font.rows(' ')[row], 0);
}

// ANSI art is drawn with the half blocks and the double box lines, which the first font lacks or
// draws as the single ones: each comes out as itself.
TEST(InstalledFont, DrawsTheHalfBlocksAndTheDoubleLines) {
  ConsoleFont font;
  std::string error;
  if (!load_any_console_font(font, error)) GTEST_SKIP() << error;
  auto lit = [&](uint8_t code, uint32_t x, uint32_t y) {
    return (font.rows(code)[y] & (0x80 >> x)) != 0;
  };
  for (uint32_t y = 0; y < glyph_height; ++y) {
    for (uint32_t x = 0; x < glyph_width; ++x) {
      // The VGA's own split the cell at row 7 or 8.
      if (y == 7) continue;
      EXPECT_EQ(lit(0xDC, x, y), y > 7) << "lower half " << x << "," << y;
      EXPECT_EQ(lit(0xDF, x, y), y < 7) << "upper half " << x << "," << y;
      EXPECT_EQ(lit(0xDD, x, y), x < 4) << "left half " << x << "," << y;
      EXPECT_EQ(lit(0xDE, x, y), x >= 4) << "right half " << x << "," << y;
    }
  }
  const std::pair<uint8_t, uint8_t> single_and_double[] = {
      {0xC4, 0xCD}, {0xB3, 0xBA}, {0xDA, 0xC9}, {0xBF, 0xBB}, {0xC0, 0xC8}, {0xD9, 0xBC}};
  for (auto [single, twofold] : single_and_double) {
    EXPECT_NE(std::vector<uint8_t>(font.rows(single), font.rows(single) + glyph_height),
              std::vector<uint8_t>(font.rows(twofold), font.rows(twofold) + glyph_height))
        << int{single} << " and " << int{twofold};
  }
  // Every other character too, but for the pointers 10h and 11h, which no console font has.
  for (uint32_t code = 0; code < 256; ++code) {
    if (code == 0x10 || code == 0x11) continue;
    EXPECT_TRUE(font.own[code]) << code;
  }
}

// The first font of a list that loads, its missing characters from the later ones that have
// them, as the recordings choose among the installed fonts and the builder page's module among
// the same fonts embedded.
TEST(FirstFont, TakesTheFirstThatLoadsAndFillsInFromTheLaterOnes) {
  std::vector<std::vector<uint16_t>> table(256);
  table['A'] = {'A'};
  table['B'] = {'B'};
  // Every character in code page 437's order, each glyph's rows inverted to tell it apart.
  std::vector<uint8_t> complete = psf1(16, {});
  for (std::size_t i = 4; i < complete.size(); ++i) complete[i] ^= 0xFF;
  const std::vector<std::vector<uint8_t>> fonts = {{1, 2, 3}, psf1(16, table), complete};
  auto load = [&](std::size_t which, ConsoleFont& font, std::string& error) {
    return read_console_font("font" + std::to_string(which), fonts[which], font, error);
  };
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(load_first_console_font(fonts.size(), load, font, error)) << error;
  EXPECT_EQ(error, "font0: not a PSF1 or PSF2 console font");
  for (uint8_t code : {uint8_t{'A'}, uint8_t{'B'}, uint8_t{'C'}, uint8_t{0xDB}}) {
    const uint8_t expected = code == 'A' || code == 'B' ? code : static_cast<uint8_t>(~code);
    EXPECT_EQ(std::vector<uint8_t>(font.rows(code), font.rows(code) + glyph_height),
              std::vector<uint8_t>(glyph_height, expected))
        << int{code};
    EXPECT_TRUE(font.own[code]) << int{code};
  }

  ConsoleFont none;
  error.clear();
  EXPECT_FALSE(load_first_console_font(1, load, none, error));
  EXPECT_FALSE(load_first_console_font(
      2,
      [](std::size_t, ConsoleFont&, std::string& why) {
        why = "absent";
        return false;
      },
      none, error));
  EXPECT_EQ(error, "font0: not a PSF1 or PSF2 console font; absent; absent");
}

// An installed font's bytes, unpacked, read as its file does: the builder page's module reads
// them so, without zlib.
TEST(InstalledFont, ItsUnpackedBytesGiveTheSameFont) {
  ConsoleFont from_file;
  std::string error;
  if (!load_console_font(console_font_paths[0], from_file, error)) GTEST_SKIP() << error;
  gzFile file = gzopen(console_font_paths[0], "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  gzclose(file);
  ConsoleFont from_bytes;
  ASSERT_TRUE(read_console_font(console_font_paths[0], bytes, from_bytes, error)) << error;
  for (uint32_t code = 0; code < 256; ++code) {
    const uint8_t* rows = from_file.rows(static_cast<uint8_t>(code));
    EXPECT_EQ(std::vector<uint8_t>(from_bytes.rows(static_cast<uint8_t>(code)),
                                   from_bytes.rows(static_cast<uint8_t>(code)) + glyph_height),
              std::vector<uint8_t>(rows, rows + glyph_height))
        << code;
    EXPECT_EQ(from_bytes.own[code], from_file.own[code]) << code;
  }
}

const ConsoleFont& vga_font() {
  static ConsoleFont font;
  static bool loaded = [] {
    std::string error;
    bool ok = load_console_font(console_font_paths[0], font, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  EXPECT_TRUE(loaded);
  return font;
}

TEST(VgaFont, ShowsCodePage437AsTheVgaDid) {
  const ConsoleFont& font = vga_font();
  for (uint8_t blank : {uint8_t{0}, uint8_t{' '}, uint8_t{0xff}}) {
    for (uint32_t line = 0; line < glyph_height; ++line) {
      EXPECT_EQ(font.rows(blank)[line], 0) << int{blank} << " line " << line;
    }
  }
  // Every printable ASCII character but the space has ink, and each its own glyph.
  for (int code = '!'; code <= '~'; ++code) {
    int ink = 0;
    for (uint32_t line = 0; line < glyph_height; ++line) ink += font.rows(code)[line] != 0;
    EXPECT_GT(ink, 0) << static_cast<char>(code);
    for (int other = '!'; other < code; ++other)
      EXPECT_NE(font.glyph_of[code], font.glyph_of[other]);
  }
  // Box drawing: the full block 0xDB fills the cell, the line 0xC4 crosses it.
  for (uint32_t line = 0; line < glyph_height; ++line) EXPECT_EQ(font.rows(0xdb)[line], 0xff);
  int full_rows = 0;
  for (uint32_t line = 0; line < glyph_height; ++line) full_rows += font.rows(0xc4)[line] == 0xff;
  EXPECT_GE(full_rows, 1);
}

TEST(Cursor, BlinksSixteenFramesOnSixteenOff) {
  struct Case {
    uint64_t frame;
    bool shown;
    uint64_t next_change;
  };
  for (Case c : {Case{0, true, 16}, Case{15, true, 16}, Case{16, false, 32}, Case{31, false, 32},
                 Case{32, true, 48}, Case{209, false, 224}}) {
    EXPECT_EQ(cursor_shown(c.frame), c.shown) << c.frame;
    EXPECT_EQ(next_cursor_change(c.frame), c.next_change) << c.frame;
    EXPECT_NE(cursor_shown(c.next_change), c.shown) << c.frame;
  }
}

uint8_t at(const std::vector<uint8_t>& out, uint32_t x, uint32_t y) {
  return out[y * pixels_wide + x];
}

TEST(DrawTextScreen, EachCellInItsColoursAndTheCursorUnderlinesItsCell) {
  vpc::power_on();
  for (auto& row : vpc::machine.text) {
    for (auto& cell : row) cell = {' ', 0x07};
  }
  vpc::machine.text[3][5] = {0xdb, 0x1e};  // a full block, yellow on blue
  vpc::machine.text[4][6] = {' ',
                             0xc0};  // blinking, on red: the blink bit is not a bright background
  vpc::machine.cursor_row = 10;
  vpc::machine.cursor_column = 79;
  std::vector<uint8_t> out(pixels_wide * pixels_high);
  for (bool cursor : {true, false}) {
    draw_text_screen(vpc::machine, vga_font(), cursor, out.data());
    for (uint32_t y = 48; y < 64; ++y) {
      for (uint32_t x = 40; x < 48; ++x) ASSERT_EQ(at(out, x, y), vpc::text_colour_entry(14));
    }
    EXPECT_EQ(at(out, 48, 70), vpc::text_colour_entry(4));
    EXPECT_EQ(at(out, 0, 0), vpc::text_colour_entry(0));
    for (uint32_t line = 0; line < 16; ++line) {
      const bool underline = cursor && (line == 13 || line == 14);
      EXPECT_EQ(at(out, 79 * 8 + 3, 10 * 16 + line), vpc::text_colour_entry(underline ? 7 : 0))
          << cursor << " line " << line;
    }
  }
}

// Ink and paper of a made-up glyph, and the cursor's underline across its whole cell only.
TEST(DrawTextScreen, InkPaperAndCursorOfAGlyph) {
  vpc::power_on();
  ConsoleFont font;
  for (uint32_t y = 0; y < 16; ++y) font.glyphs['X' * glyph_height + y] = 0xF0;  // left half set
  vpc::machine.text[2][5] = {'X', 0x1E};
  vpc::machine.text[24][79] = {'X', 0x07};
  vpc::machine.cursor_row = 10;
  vpc::machine.cursor_column = 0;
  std::vector<uint8_t> out(pixels_wide * pixels_high);
  draw_text_screen(vpc::machine, font, false, out.data());
  EXPECT_EQ(at(out, 5 * 8 + 0, 2 * 16 + 0), vpc::text_colour_entry(14));  // ink
  EXPECT_EQ(at(out, 5 * 8 + 3, 2 * 16 + 15), vpc::text_colour_entry(14));
  EXPECT_EQ(at(out, 5 * 8 + 4, 2 * 16 + 7), vpc::text_colour_entry(1));  // paper
  EXPECT_EQ(at(out, 79 * 8 + 1, 24 * 16 + 9), vpc::text_colour_entry(7));
  EXPECT_EQ(at(out, 79 * 8 + 7, 24 * 16 + 9), vpc::text_colour_entry(0));
  EXPECT_EQ(at(out, 0, 10 * 16 + 13), vpc::text_colour_entry(0));  // cursor hidden
  draw_text_screen(vpc::machine, font, true, out.data());
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(at(out, x, 10 * 16 + y), vpc::text_colour_entry((y == 13 || y == 14) ? 7 : 0))
          << x << "," << y;
    }
  }
  EXPECT_EQ(at(out, 8, 10 * 16 + 13), vpc::text_colour_entry(0));
}

TEST(Blink, CharactersBlinkAtHalfTheCursorsRateWhereItChangesToo) {
  for (uint64_t frame = 0; frame < 200; ++frame) {
    EXPECT_EQ(blinking_shown(frame), frame % 64 < 32) << frame;
    if (frame > 0 && blinking_shown(frame) != blinking_shown(frame - 1)) {
      EXPECT_NE(cursor_shown(frame), cursor_shown(frame - 1)) << frame;
    }
  }
}

// Attribute bit 7 with the blink bit set hides the character (paper only) while blinking
// characters are off; with it cleared it is a bright background that never blinks. The cursor
// is drawn over a hidden character all the same.
TEST(DrawTextScreen, BlinkingCharactersAndBrightBackgrounds) {
  struct Case {
    bool blink_enabled;
    uint8_t attribute;
    bool blinking_visible;
    uint8_t ink, paper;  // text colours
  };
  const Case cases[] = {
      {true, 0x9E, true, 14, 1},   {true, 0x9E, false, 1, 1},   {false, 0x9E, true, 14, 9},
      {false, 0x9E, false, 14, 9}, {true, 0x1E, false, 14, 1},  {false, 0x1E, false, 14, 1},
      {true, 0xF0, false, 7, 7},   {false, 0xF0, false, 0, 15},
  };
  ConsoleFont font;
  for (uint32_t y = 0; y < 16; ++y) font.glyphs['X' * glyph_height + y] = 0xF0;  // left half set
  std::vector<uint8_t> out(pixels_wide * pixels_high);
  for (const Case& c : cases) {
    vpc::power_on();
    vpc::machine.blink_enabled = c.blink_enabled;
    vpc::machine.text[2][5] = {'X', c.attribute};
    vpc::machine.cursor_row = 2;
    vpc::machine.cursor_column = 5;
    draw_text_screen(vpc::machine, font, true, out.data(), c.blinking_visible);
    const std::string name = "blink " + std::to_string(c.blink_enabled) + " attribute " +
                             std::to_string(c.attribute) + " shown " +
                             std::to_string(c.blinking_visible);
    EXPECT_EQ(at(out, 5 * 8 + 0, 2 * 16 + 3), vpc::text_colour_entry(c.ink)) << name;
    EXPECT_EQ(at(out, 5 * 8 + 5, 2 * 16 + 3), vpc::text_colour_entry(c.paper)) << name;
    EXPECT_EQ(at(out, 5 * 8 + 6, 2 * 16 + 13), vpc::text_colour_entry(c.attribute & 15)) << name;
  }
}

// What a person's terminal or file gets of the end screen: its sixteen rows as lines, without the
// blank row above them or the blanks at the ends, however wide the terminal.
TEST(ScreenAsText, TheEndScreenIsItsRowsAsLines) {
  vpc::power_on();
  print_text(end_text.bytes);
  std::string expected;
  for (uint32_t line = 0; line < end_text_lines; ++line) {
    std::string row(end_text.bytes + 2 + line * end_text_columns, end_text_columns);
    row.erase(row.find_last_not_of(' ') + 1);
    expected += row + "\n";
  }
  EXPECT_EQ(screen_as_text(vpc::machine), expected);
}

TEST(ScreenAsText, CodePage437AsUtf8AndBlankRowsLeftOut) {
  vpc::power_on();
  EXPECT_EQ(screen_as_text(vpc::machine), "");
  vpc::machine.text[3][0] = {0xC9, 0x07};   // ╔
  vpc::machine.text[3][1] = {0xCD, 0x07};   // ═
  vpc::machine.text[3][2] = {0x00, 0x07};   // NUL shows as a space
  vpc::machine.text[3][3] = {'A', 0x1F};    // colours do not matter
  vpc::machine.text[3][79] = {0xFF, 0x07};  // a no-break space at the end is a blank too
  vpc::machine.text[5][79] = {0x03, 0x07};  // ♥ in the last column; row 4 stays empty
  vpc::machine.printed_rows = 7;            // and row 6 was printed on, with blanks
  EXPECT_EQ(screen_as_text(vpc::machine), "╔═ A\n\n" + std::string(79, ' ') + "♥\n\n");
}

// UTF-8 ANSI art is read back into code page 437 through the same table: every code but 0 (a
// second space) comes back as itself, and a character the VGA cannot show has no code.
TEST(CodePage437, ReadTheOtherWayGivesEachCodeBack) {
  for (unsigned code = 1; code < 256; ++code) {
    uint8_t back = 0;
    ASSERT_TRUE(code_page_437_code(code_page_437(uint8_t(code)), back)) << code;
    EXPECT_EQ(back, code);
  }
  const struct {
    char32_t character;
    bool has_code;
    uint8_t code;
  } table[] = {{U' ', true, 0x20},      {U'█', true, 0xDB},   {U'☺', true, 0x01},
               {U'\u00a0', true, 0xFF}, {U'✓', false, 0},     {U'€', false, 0},
               {U'\u0000', false, 0},   {U'\u00ad', false, 0}};
  for (const auto& c : table) {
    uint8_t code = 0;
    EXPECT_EQ(code_page_437_code(c.character, code), c.has_code) << uint32_t(c.character);
    if (c.has_code) {
      EXPECT_EQ(code, c.code) << uint32_t(c.character);
    }
  }
}

}  // namespace
}  // namespace support
