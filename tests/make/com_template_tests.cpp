#include "make/com_template.h"

#include <gtest/gtest.h>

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

}  // namespace
