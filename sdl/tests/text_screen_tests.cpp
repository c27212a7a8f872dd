#include "sdl/text_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

using sdl_host::ConsoleFont;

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

class FontFile : public testing::Test {
 protected:
  void write(const std::vector<uint8_t>& bytes, bool gzipped) {
    if (gzipped) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
      gzclose(f);
    } else {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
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
  ASSERT_TRUE(sdl_host::load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows['A'][0], 'A');
  EXPECT_EQ(font.rows[0xDB][15], 0xDB);
}

TEST_F(FontFile, ItsUnicodeTablePlacesTheAsciiCharacters) {
  // Glyph 3 shows 'A' and, after a sequence mark, a combination that must not count; glyph 7
  // shows 'z' and a non-ASCII character.
  std::vector<std::vector<uint16_t>> table(256);
  table[3] = {0x0041, 0xFFFE, 0x0042, 0x0301};
  table[7] = {0x00E9, 0x007A};
  write(psf1(16, table), true);
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(sdl_host::load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.rows['A'][5], 3);
  EXPECT_EQ(font.rows['z'][5], 7);
  EXPECT_EQ(font.rows['B'][5], 'B');  // only inside a sequence: left as it was
}

TEST_F(FontFile, OtherSizesAndOtherFilesAreRefused) {
  ConsoleFont font;
  std::string error;
  write(psf1(8, {}), true);
  EXPECT_FALSE(sdl_host::load_console_font(path, font, error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;
  write({'h', 'e', 'l', 'l', 'o'}, false);
  EXPECT_FALSE(sdl_host::load_console_font(path, font, error));
  EXPECT_NE(error.find("PSF1"), std::string::npos) << error;
  std::vector<uint8_t> cut = psf1(16, {});
  cut.resize(1000);
  write(cut, true);
  EXPECT_FALSE(sdl_host::load_console_font(path, font, error));
  EXPECT_FALSE(sdl_host::load_console_font(path + ".absent", font, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The fonts of console-setup-linux, where installed: the VGA's letters are all different.
TEST(InstalledFont, HasDistinctAsciiGlyphs) {
  ConsoleFont font;
  std::string error;
  if (!sdl_host::load_any_console_font(font, error)) GTEST_SKIP() << error;
  int blank = 0;
  for (int c = 0x21; c <= 0x7E; ++c) {
    bool empty = true;
    for (uint8_t row : font.rows[c]) empty = empty && row == 0;
    blank += empty;
    for (int d = 0x21; d < c; ++d) {
      EXPECT_NE(std::vector<uint8_t>(font.rows[c], font.rows[c] + 16),
                std::vector<uint8_t>(font.rows[d], font.rows[d] + 16))
          << char(c) << " and " << char(d);
    }
  }
  EXPECT_EQ(blank, 0);
  for (uint8_t row : font.rows[' ']) EXPECT_EQ(row, 0);
}

uint32_t pixel(const std::vector<uint32_t>& p, int x, int y) {
  return p[y * sdl_host::text_pixels_wide + x];
}

// Yellow on blue and light grey on black, in the colours of a VGA's text mode.
TEST(DrawTextScreen, ColoursEachCellByItsAttribute) {
  vpc::power_on();  // text mode: the standard colours in the DAC
  ConsoleFont font;
  for (int y = 0; y < 16; ++y) font.rows['X'][y] = 0xF0;  // left half set
  vpc::machine.text[2][5] = {'X', 0x1E};
  vpc::machine.text[24][79] = {'X', 0x07};
  vpc::machine.cursor_row = 10;
  vpc::machine.cursor_column = 0;
  std::vector<uint32_t> p(sdl_host::text_pixels_wide * sdl_host::text_pixels_high);
  sdl_host::draw_text_screen(vpc::machine, font, false, p.data());
  EXPECT_EQ(pixel(p, 5 * 8 + 0, 2 * 16 + 0), 0xFFFF55u);  // ink
  EXPECT_EQ(pixel(p, 5 * 8 + 3, 2 * 16 + 15), 0xFFFF55u);
  EXPECT_EQ(pixel(p, 5 * 8 + 4, 2 * 16 + 7), 0x0000AAu);  // paper
  EXPECT_EQ(pixel(p, 79 * 8 + 1, 24 * 16 + 9), 0xAAAAAAu);
  EXPECT_EQ(pixel(p, 79 * 8 + 7, 24 * 16 + 9), 0x000000u);
  EXPECT_EQ(pixel(p, 0, 10 * 16 + 13), 0x000000u);  // cursor hidden

  // The cursor: the underline of the BIOS's colour text mode, scan lines 13 and 14.
  sdl_host::draw_text_screen(vpc::machine, font, true, p.data());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(pixel(p, x, 10 * 16 + y), (y == 13 || y == 14) ? 0xAAAAAAu : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel(p, 8, 10 * 16 + 13), 0u);
}

}  // namespace
