#include "make/file_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Holds diz to what BBS software can list: CR LF lines, at most 10 of at most 45 columns, no
// other byte below 20h and no 7Fh.
void expect_listable(const std::string& diz) {
  size_t lines = 0, start = 0;
  for (size_t end; (end = diz.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ++lines;
    EXPECT_LE(end - start, 45u) << "line " << lines;
    for (size_t i = start; i < end; ++i) {
      const auto c = static_cast<unsigned char>(diz[i]);
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << int(c) << " on line " << lines;
    }
  }
  EXPECT_EQ(start, diz.size()) << "the last line is not ended by CR LF";
  EXPECT_LE(lines, 10u);
}

TEST(FileIdDiz, NamesTheIntroAndWhatSauceSaysOfIt) {
  struct Case {
    const char* name;
    std::optional<std::string> title;  // the content's key
    std::string sauce_title, author, group, address;
    std::string diz;
  };
  const std::string author20(20, 'a'), group20(20, 'g');
  const Case cases[] = {
      {"no SAUCE", {}, "", "", "", "", "MYBOARD\r\nVGA intro for DOS\r\n"},
      {"title only", {}, "Call Us", "", "", "", "MYBOARD\r\nVGA intro for DOS\r\nCall Us\r\n"},
      {"author and group",
       {},
       "Art",
       "someone",
       "a group",
       "",
       "MYBOARD\r\nVGA intro for DOS\r\nArt\r\nby someone / a group\r\n"},
      {"group only", {}, "", "", "a group", "", "MYBOARD\r\nVGA intro for DOS\r\na group\r\n"},
      {"author and group too long for one line",
       {},
       "",
       author20,
       group20,
       "",
       "MYBOARD\r\nVGA intro for DOS\r\nby " + author20 + "\r\n" + group20 + "\r\n"},
      {"the board's title before the art's", "My Board", "Art", "", "", "",
       "MYBOARD\r\nVGA intro for DOS\r\nMy Board\r\n"},
      {"a title that is the name says nothing more", "MYBOARD", "", "", "", "",
       "MYBOARD\r\nVGA intro for DOS\r\n"},
      {"the address last",
       {},
       "Art",
       "someone",
       "",
       "telnet bbs.example.org:2323",
       "MYBOARD\r\nVGA intro for DOS\r\nArt\r\nby someone\r\ntelnet bbs.example.org:2323\r\n"},
      // SAUCE fields hold whatever the drawing program put there: ESC, BEL, CR LF and the end of
      // file each break a BBS's listing (a title of CR LF runs would give 22 lines).
      {"control bytes in SAUCE",
       {},
       "A\x1B[2J\x07\r\nB\x1A" + std::string(16, '\n'),
       "x\ty",
       "\x7Fgroup\r\n",
       "",
       "MYBOARD\r\nVGA intro for DOS\r\nA [2J B\r\nby x y / group\r\n"},
      {"SAUCE of nothing but control bytes",
       {},
       "\r\n\r\n",
       "\x1B",
       "\x07",
       "",
       "MYBOARD\r\nVGA intro for DOS\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFile content;
    content.name = "MYBOARD";
    content.title = c.title;
    content::BuiltTables built;
    built.name = content.name;
    built.sauce_title = c.sauce_title;
    built.title = content::board_title(content, c.sauce_title);
    built.author = c.author;
    built.group = c.group;
    built.address = c.address;
    const std::string diz = make::file_id_diz(built);
    EXPECT_EQ(diz, c.diz);
    expect_listable(diz);
  }
}

TEST(FileIdDiz, TheBoardsOwnLinesReplaceMakesAndStayListable) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string diz;
  };
  const std::string wide(60, 'w');
  std::vector<std::string> many;
  for (char c = 'a'; c < 'a' + 14; ++c) many.push_back(std::string(1, c));
  const Case cases[] = {
      {"as given, blank lines too",
       {"\xC9\xCD\xBB MY BOARD", "", "call us"},
       "\xC9\xCD\xBB MY BOARD\r\n\r\ncall us\r\n"},
      // The reader refuses these; tables built some other way are still held to a DIZ.
      {"too wide", {wide}, std::string(45, 'w') + "\r\n"},
      {"too many", many, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n"},
      {"control bytes", {"a\r\nb\x1A\x1B"}, "a  b  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content::BuiltTables built;
    built.name = "MYBOARD";
    built.title = "Art";
    built.author = "someone";
    built.file_id = c.lines;
    const std::string diz = make::file_id_diz(built);
    EXPECT_EQ(diz, c.diz);
    expect_listable(diz);
  }
}

// ANSI art whose SAUCE record has these fields, padded as the record pads them.
std::string art_with_sauce(const std::string& title, const std::string& author,
                           const std::string& group) {
  std::string sauce = "\x1aSAUCE00";
  auto field = [&](const std::string& s, size_t n) { sauce += s + std::string(n - s.size(), ' '); };
  field(title, 35);
  field(author, 20);
  field(group, 20);
  sauce += "20261218";
  sauce += std::string(4, '\0');
  sauce += std::string("\x01\x01", 2);  // a character file, ANSI
  sauce += std::string(10, '\0');       // no type information, comments or flags
  sauce += std::string(22, '\0');
  return "\x1b[1;33mHi\x1b[0m\r\n" + sauce;
}

// From the art's bytes to the DIZ, as make writes it: the CR LF pairs of this title alone were 12
// lines of its own, and ESC, BEL and the end of file reached the listing.
TEST(FileIdDiz, ControlBytesInTheArtsSauceNeverReachIt) {
  const std::string title = "\x1b[5mNEON\x07\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\x1a\r\n\r\n";
  ContentFile content;
  content.name = "NEON";
  content.end_screen = EndScreen{EndScreenKind::ansi_art, "end.ans",
                                 art_with_sauce(title, "\r\nsomeone\x1b", "\x07\x07group")};
  content::BuiltTables built;
  std::string error;
  ASSERT_TRUE(content::build_tables(content, built, error)) << error;
  EXPECT_EQ(built.title, "[5mNEON");
  EXPECT_EQ(content::title_text(built), "[5mNEON");
  const std::string diz = make::file_id_diz(built);
  EXPECT_EQ(diz, "NEON\r\nVGA intro for DOS\r\n[5mNEON\r\nby someone / group\r\n");
  expect_listable(diz);
}

// Every board's DIZ from the widest fields each source can give, with the longest title and
// address the reader takes: still listable, the address not pushed out.
TEST(FileIdDiz, TheWidestFieldsStillFit) {
  content::BuiltTables built;
  built.name = "ABCDEFGH";
  built.title = std::string(40, 't');
  built.author = std::string(20, 'a');
  built.group = std::string(20, 'g');
  built.address = std::string(45, 'x');
  const std::string diz = make::file_id_diz(built);
  expect_listable(diz);
  EXPECT_NE(diz.find(built.address + "\r\n"), std::string::npos) << diz;
}

}  // namespace
