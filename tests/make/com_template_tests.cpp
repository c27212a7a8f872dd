#include "make/com_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "hosts/dos/com_template_data.h"

namespace {

constexpr uint32_t load_address = 0x100;

content::BuiltTables faithful() {
  content::BuiltTables built;
  std::string error;
  EXPECT_TRUE(content::build_tables(ContentFile{}, built, error)) << error;
  return built;
}

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 |
         uint32_t(bytes.at(at + 2)) << 16 | uint32_t(bytes.at(at + 3)) << 24;
}

std::vector<uint8_t> program_of(const content::BuiltTables& built) {
  std::vector<uint8_t> com;
  std::string error;
  EXPECT_TRUE(make::write_dos_program(built, com, error)) << error;
  return com;
}

TEST(DosTemplate, TheFaithfulContentGivesTheBuildsOwnProgram) {
  std::ifstream file(KORVEL_DOS_COM, std::ios::binary);
  ASSERT_TRUE(file) << KORVEL_DOS_COM;
  std::vector<uint8_t> built_program{std::istreambuf_iterator<char>(file), {}};
  std::vector<uint8_t> written = program_of(faithful());
  ASSERT_EQ(written.size(), built_program.size());
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_EQ(written[i], built_program[i]) << "byte " << i;
  }
}

// MUSIC.COM as linked ends in intro_music (no tune: zeros) and the faithful block placed right
// after it, as make writes a board's: the template's layout and make's are the same.
TEST(DosTemplate, TheMusicProgramsBlockIsLaidOutAsMakeWritesIt) {
  std::vector<uint8_t> linked = read_file(KORVEL_DOS_MUSIC_COM);
  const dos::ComTemplate& t = dos::com_music_template;
  ASSERT_EQ(t.block_address, load_address + t.image_size);
  ASSERT_GT(linked.size(), t.image_size);
  EXPECT_TRUE(std::equal(t.image, t.image + t.image_size, linked.begin()));
  std::vector<uint8_t> expected(dos::intro_music_bytes, 0);
  std::vector<uint8_t> block =
      content::content_block(faithful(), t.block_address + dos::intro_music_bytes);
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(std::vector<uint8_t>(linked.begin() + t.image_size, linked.end()), expected);
}

// A board with a tune gets the program with the player, intro_music pointing at the tune after
// the end text; the same board without one, the plain program with the same content.
TEST(DosTemplate, ABoardWithATuneGetsTheMusicProgramAndItsTune) {
  content::BuiltTables built = faithful();
  built.scroll_text.insert(0, "A BOARD OF ITS OWN ");
  const std::vector<uint8_t> plain = program_of(built);
  const dos::ComTemplate& m = dos::com_music_template;
  const std::string tunes[] = {"RAD by REALiTY!!", std::string(32768, '\x5A')};
  for (const std::string& tune : tunes) {
    SCOPED_TRACE(tune.size());
    built.music = tune;
    const std::vector<uint8_t> com = program_of(built);
    ASSERT_TRUE(std::equal(m.image, m.image + m.image_size, com.begin()));
    const size_t block = m.block_address - load_address;
    const uint32_t table = m.block_address + dos::intro_music_bytes;
    const std::vector<uint8_t> content = content::content_block(built, table);
    const uint32_t tune_address = read32(com, block);
    EXPECT_EQ(tune_address, table + content.size());
    EXPECT_EQ(read32(com, block + 4), tune.size());
    EXPECT_EQ(std::vector<uint8_t>(com.begin() + block + dos::intro_music_bytes,
                                   com.begin() + (tune_address - load_address)),
              content);
    EXPECT_EQ(std::string(com.begin() + (tune_address - load_address), com.end()), tune);
    // .bss and the stack above the file, below the segment's end.
    EXPECT_LE(load_address + com.size(), m.bss_address);
  }
  EXPECT_EQ(plain.size(),
            dos::com_template.image_size +
                content::content_block(built, dos::com_template.block_address).size());
  EXPECT_TRUE(std::equal(dos::com_template.image,
                         dos::com_template.image + dos::com_template.image_size, plain.begin()));
}

// Everything the content file lets a board have at once: a glyph for every character it may use,
// the longest scroll text and a full 25-row end screen written into text memory.
TEST(DosTemplate, TheBiggestContentABoardCanWriteFits) {
  ContentFile board;
  std::string every;
  for (unsigned c = 0x20; c < 0x100; ++c) {
    if (c == 0x7F) c = 0xA0;
    every += char(c);
    board.glyphs[GlyphCharacter(c)] = {"##......", "##+.....", "........", "........", "........",
                                       "........", "........", "........", "........"};
  }
  std::string text;
  while (text.size() < 8000) text += every;
  board.scroll_text = text.substr(0, 8000);
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += std::string(80, 'x') + "\n";
  board.end_screen = EndScreen{EndScreenKind::plain_text, "end.txt", screen};

  content::BuiltTables built;
  std::string error;
  ASSERT_TRUE(content::build_tables(board, built, error)) << error;
  ASSERT_EQ(built.charset.size(), every.size());
  ASSERT_EQ(built.end_cells.size(), 4000u);
  std::vector<uint8_t> com;
  EXPECT_TRUE(make::write_dos_program(built, com, error)) << error;
}

// A program that would reach .bss, which the start-up code clears over the end of the file, is
// refused; one that ends just below it is written.
TEST(DosTemplate, RefusesAProgramThatWouldReachItsBss) {
  const size_t faithful_size = program_of(faithful()).size();
  const size_t most = dos::com_template.bss_address - load_address;
  struct Case {
    size_t size;
    const char* error;
  };
  const Case cases[] = {
      {most, ""},
      {most + 1,
       "the DOS program would be 48,897 bytes, more than the 48,896 a .COM of this "
       "intro can take"},
      {70123,
       "the DOS program would be 70,123 bytes, more than the 48,896 a .COM of this intro "
       "can take"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    content::BuiltTables built = faithful();
    // A longer scroll text, still ended by its zero.
    built.scroll_text.insert(0, c.size - faithful_size, ' ');
    std::vector<uint8_t> com = {0xA5};
    std::string error;
    bool written = make::write_dos_program(built, com, error);
    EXPECT_EQ(error, c.error);
    if (*c.error == '\0') {
      EXPECT_TRUE(written);
      EXPECT_EQ(com.size(), c.size);
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(com, std::vector<uint8_t>{0xA5});
    }
  }
}

// With a tune the file may reach the music program's .bss, which lies higher; one byte more is
// refused in one line that says the tune is part of it.
TEST(DosTemplate, RefusesAMusicProgramThatWouldReachItsBss) {
  const dos::ComTemplate& m = dos::com_music_template;
  const size_t most = m.bss_address - load_address;
  content::BuiltTables built = faithful();
  built.music = "x";
  const size_t smallest = program_of(built).size();
  for (size_t size : {most, most + 1, most + 40000}) {
    SCOPED_TRACE(size);
    built.music = std::string(size - smallest + 1, 'x');
    std::vector<uint8_t> com;
    std::string error;
    bool written = make::write_dos_program(built, com, error);
    if (size <= most) {
      EXPECT_TRUE(written) << error;
      EXPECT_EQ(com.size(), size);
    } else {
      EXPECT_FALSE(written);
      EXPECT_TRUE(com.empty());
      EXPECT_EQ(error.find("the DOS program with its tune would be "), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
