#include "content/built_tables.h"
#include "content/content_file.h"
#include "content/content_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/scroller.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, holding intro.toml and whatever else the case writes.
class ContentFileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-content-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Reads text as dir/intro.toml, returning the error, or "" after a success.
  std::string read(const std::string& text, ContentFile& content, const ExtraGlyphs& extra = {},
                   const std::string& name = "intro.toml") {
    std::string error;
    bool ok = read_content_file(write(name, text), extra, content, error);
    EXPECT_EQ(ok, error.empty()) << error;
    std::string prefix = (dir_ / "").string();
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    // The directory's name would make every expected message depend on the run.
    for (size_t at; (at = error.find(prefix)) != std::string::npos;) error.erase(at, prefix.size());
    return error;
  }

  fs::path dir_;
};

const std::string colon = R"(["........", "...##...", "...##...", "........", "........",)"
                          R"( "...##...", "...##...", "........", "........"])";

// The tests' own tunes, made by their tune writer (tests/core/music/fixture_tunes.cpp).
std::string fixture_tune(const std::string& name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/music/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const GlyphRows colon_rows = {"........", "...##...", "...##...", "........", "........",
                              "...##...", "...##...", "........", "........"};

TEST_F(ContentFileReader, RefusesWhatIsWrongWithOneMessage) {
  struct Case {
    std::string toml;
    std::string error;
  };
  const Case cases[] = {
      {"nmae = \"X\"\n", "intro.toml:1:1: unknown key 'nmae': did you mean 'name'?"},
      {"name = \"X\"\n[extra]\n", "intro.toml:2:2: unknown key 'extra'"},
      {"[colors]\n", "intro.toml:1:2: unknown key 'colors': did you mean 'colours'?"},
      {"scrol_text = \"a\"\n",
       "intro.toml:1:1: unknown key 'scrol_text': did you mean 'scroll_text'?"},
      {"end_screne = \"a\"\n",
       "intro.toml:1:1: unknown key 'end_screne': did you mean 'end_screen'?"},
      {"[colours]\nfaec = [1, 2, 3]\n",
       "intro.toml:2:1: colours: unknown key 'faec': did you mean 'face'?"},
      {"[colours]\nstar = [1, 2, 3]\n",
       "intro.toml:2:1: colours: unknown key 'star': did you mean 'stars'?"},
      {"name = 5\n", "intro.toml:1:8: name: an integer, not a string"},
      {"name = \"\"\n", "intro.toml:1:8: name: '' is not 1 to 8 of A-Z 0-9 _ -"},
      {"name = \"MYBOARD12\"\n", "intro.toml:1:8: name: 'MYBOARD12' is not 1 to 8 of A-Z 0-9 _ -"},
      {"name = \"myboard\"\n", "intro.toml:1:8: name: 'myboard' is not 1 to 8 of A-Z 0-9 _ -"},
      {"name = \"MY/BOARD\"\n", "intro.toml:1:8: name: 'MY/BOARD' is not 1 to 8 of A-Z 0-9 _ -"},
      {"name = \"A\\u0007\"\n", "intro.toml:1:8: name: 'AU+0007' is not 1 to 8 of A-Z 0-9 _ -"},
      {"name = \"X\"\nname = \"Y\"\n",
       "intro.toml:2:8: Error while parsing key-value pair: cannot redefine existing string "
       "'name'"},
      {"scroll_text = \"\"\n", "intro.toml:1:15: scroll_text: 0 characters, not 1 to 8000"},
      {"scroll_text = [\"a\"]\n", "intro.toml:1:15: scroll_text: an array, not a string"},
      {"scroll_text = \"hi \u00fc\"\n",
       "intro.toml:1:15: scroll_text: '\u00fc' has no glyph; draw one under [glyphs]"},
      {"scroll_text = \"a:b\"\n",
       "intro.toml:1:15: scroll_text: ':' has no glyph; draw one under [glyphs]"},
      {"scroll_text = \"a\u20acb\"\n",
       "intro.toml:1:15: scroll_text: '\u20ac' cannot be drawn by the scroller"},
      {"scroll_text = \"a\\nb\"\n",
       "intro.toml:1:15: scroll_text: U+000A cannot be drawn by the scroller"},
      {"[colours]\nred = [1, 2, 3]\n", "intro.toml:2:1: colours: unknown key 'red'"},
      {"colours = 3\n", "intro.toml:1:11: colours: an integer, not a table"},
      {"[colours]\nface = [1, 2]\n",
       "intro.toml:2:8: colours.face: 2 values, not 3 integers 0 to 63"},
      {"[colours]\nface = [1, 2, 3, 4]\n",
       "intro.toml:2:8: colours.face: 4 values, not 3 integers 0 to 63"},
      {"[colours]\nface = \"blue\"\n",
       "intro.toml:2:8: colours.face: a string, not 3 integers 0 to 63"},
      {"[colours]\nstars = [1, 64, 3]\n",
       "intro.toml:2:13: colours.stars: 64 is over 63: the VGA's levels are six bits, 0 to 63, "
       "so an eight-bit value is a quarter (255 is 63)"},
      {"[colours]\nface = [255, 0, 0]\n",
       "intro.toml:2:9: colours.face: 255 is over 63: the VGA's levels are six bits, 0 to 63, "
       "so an eight-bit value is a quarter (255 is 63)"},
      {"[colours]\nshade = [1, 2, -1]\n", "intro.toml:2:16: colours.shade: -1 is not 0 to 63"},
      {"[colours]\nbackground = [1, 2.5, 3]\n",
       "intro.toml:2:18: colours.background: a number, not an integer 0 to 63"},
      {"glyphs = 1\n", "intro.toml:1:10: glyphs: an integer, not a table"},
      {"[glyphs]\nab = []\n", "intro.toml:2:1: glyphs.'ab': a glyph's key is one character"},
      {"[glyphs]\n\"\" = []\n", "intro.toml:2:1: glyphs.'': a glyph's key is one character"},
      {"[glyphs]\n\"\\t\" = []\n",
       "intro.toml:2:1: glyphs: U+0009 cannot be drawn by the scroller"},
      {"[glyphs]\n\"x\" = \"#\"\n",
       "intro.toml:2:7: glyphs.'x': a string, not 9 rows of 8 of '.', '#' and '+'"},
      {"[glyphs]\n\"x\" = [\"........\"]\n",
       "intro.toml:2:7: glyphs.'x': 1 row, not 9 rows of 8 of '.', '#' and '+'"},
      {"[glyphs]\n\"x\" = [1, 2, 3, 4, 5, 6, 7, 8, 9]\n",
       "intro.toml:2:8: glyphs.'x' row 1: an integer, not a string"},
      {"[glyphs]\n\"x\" = [\"........\", \".......\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n",
       "intro.toml:2:20: glyphs.'x' row 2: 7 columns, not 8"},
      {"[glyphs]\n\"x\" = [\"....#....\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n",
       "intro.toml:2:8: glyphs.'x' row 1: 9 columns, not 8"},
      {"[glyphs]\n\"x\" = [\"...o....\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n",
       "intro.toml:2:8: glyphs.'x' row 1: 'o' is none of '.', '#' and '+'"},
      {"end_screen = \"end.png\"\n",
       "intro.toml:1:14: end_screen: 'end.png' is neither .ans (ANSI art) nor .txt (plain text)"},
      {"end_screen = \"end\"\n",
       "intro.toml:1:14: end_screen: 'end' is neither .ans (ANSI art) nor .txt (plain text)"},
      {"end_screen = \"/etc/motd.txt\"\n",
       "intro.toml:1:14: end_screen: '/etc/motd.txt' is not relative to the content file's "
       "directory"},
      // What a content file passed around must not make the program read, and so publish.
      {"end_screen = \"../../../../proc/self/environ\\u0000.ans\"\n",
       "intro.toml:1:14: end_screen: '../../../../proc/self/environU+0000.ans' holds U+0000, "
       "where the name would end"},
      {"end_screen = \"end.txt\\u0000\"\n",
       "intro.toml:1:14: end_screen: 'end.txtU+0000' is neither .ans (ANSI art) nor .txt (plain "
       "text)"},
      {"end_screen = \"../x.ans\"\n",
       "intro.toml:1:14: end_screen: '../x.ans' leads out of the content file's directory"},
      {"end_screen = \"art/../../x.ans\"\n",
       "intro.toml:1:14: end_screen: 'art/../../x.ans' leads out of the content file's directory"},
      {"end_screen = \"./..//x.txt\"\n",
       "intro.toml:1:14: end_screen: './..//x.txt' leads out of the content file's directory"},
      {"end_screen = \"/etc/passwd.txt\"\n",
       "intro.toml:1:14: end_screen: '/etc/passwd.txt' is not relative to the content file's "
       "directory"},
      {"end_screen = \"link_out.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'link_out.ans': a link to outside the content "
       "file's directory"},
      {"end_screen = \"folder_out/end.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'folder_out/end.ans': a link to outside the "
       "content file's directory"},
      // What toml++ 3.3 must not be given: a stack overflow, code marked unreachable, an
      // assertion.
      {("a" +
        [] {
          std::string parts;
          for (int i = 0; i < 199999; ++i) parts += ".a";
          return parts;
        }() +
        " = 1\n"),
       "intro.toml:1:66: more than 32 dots outside strings on one line; a key has at most that "
       "many parts"},
      {"x = " + std::string(33, '[') + std::string(33, ']') + "\n",
       "intro.toml:1:37: more than 32 arrays and tables inside each other"},
      {"# " + std::string(64 * 1024, 'x') + "\n", "intro.toml:1:65537: a line longer than 64 KiB"},
      {"[colours]\nface = [1, 2, 3\u00e9]\n",
       "intro.toml:2:16: '\u00e9' outside a string or comment"},
      {"name = true\u0100\n", "intro.toml:1:12: '\u0100' outside a string or comment"},
      {"d = 1979-05-27\u0499\n", "intro.toml:1:15: '\u0499' outside a string or comment"},
      {"x = \u2c5e\n", "intro.toml:1:5: '\u2c5e' outside a string or comment"},
      {"x = -'\ufefb'\n", "intro.toml:1:7: '\ufefb' outside a string or comment"},
      {"x = [4e6=\"\u0460\"]\n", "intro.toml:1:11: '\u0460' outside a string or comment"},
      {"x = 1[\"\u0460\"]\n", "intro.toml:1:8: '\u0460' outside a string or comment"},
      {"scroll_text = \"\"\"a \\\n  \u00e9\"\"\"\n",
       "intro.toml:2:3: '\u00e9' first after a line-ending backslash"},
      {"scroll_text = \"\"\"a \\\u00e9\"\"\"\n", "intro.toml:1:21: '\u00e9' after a backslash"},
      {"[`a]\n",
       "intro.toml:1:2: a table's name begins with a letter, digit, '_', '-' or a quote, not '`'"},
      {"[[ \u00e9]]\n",
       "intro.toml:1:4: a table's name begins with a letter, digit, '_', '-' or a quote, not "
       "'\u00e9'"},
      {"\xEF\xBB\xBF [\x01]\n",
       "intro.toml:1:3: a table's name begins with a letter, digit, '_', '-' or a quote, not "
       "U+0001"},
      {"[[[a]]]\n",
       "intro.toml:1:3: a table's name begins with a letter, digit, '_', '-' or a quote, not '['"},
      {"x = [1, }]\n", "intro.toml:1:9: '}' inside an array, which ']' closes"},
      {"x = [\u20292]\n", "intro.toml:1:6: U+2029 outside a string or comment"},
      {"x = [1,\u0085 2]\n", "intro.toml:1:8: U+0085 outside a string or comment"},
      {"x = [1979-05-27 0]\n",
       "intro.toml:1:16: a date and time has a time of HH:MM after the space"},
      {"x = 1979-05-27 0\ufeff0\n",
       "intro.toml:1:15: a date and time has a time of HH:MM after the space"},
      {"x = 1979-05-27T&3:32:00\n",
       "intro.toml:1:15: a date and time has the time's digits right after its 'T'"},
      {"end_screen = \"missing.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'missing.ans': No such file or directory"},
      {"end_screen = \"dir.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'dir.ans': not a regular file"},
      {"end_screen = \"pipe.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'pipe.ans': not a regular file"},
      {"end_screen = \"huge.ans\"\n",
       "intro.toml:1:14: end_screen: cannot read 'huge.ans': larger than 1 MiB"},
      {"end_screen = \"dollar.txt\"\n",
       "intro.toml:1:14: end_screen: 'dollar.txt' row 2 has a '$', at which DOS stops printing"},
      {"end_screen = \"wide.txt\"\n",
       "intro.toml:1:14: end_screen: 'wide.txt' row 1 has 81 columns, more than 80"},
      {"end_screen = \"tall.txt\"\n",
       "intro.toml:1:14: end_screen: 'tall.txt' has more than 25 rows"},
      {"end_screen = \"escape.txt\"\n",
       "intro.toml:1:14: end_screen: 'escape.txt' row 1 has the control character U+001B"},
      {"scroll_text = \"abc\"\nthis is not toml\n",
       "intro.toml:2:6: Error while parsing key-value pair: expected '=', saw 'i'"},
  };
  fs::create_directories(dir_ / "dir.ans");
  ASSERT_EQ(mkfifo((dir_ / "pipe.ans").c_str(), 0600), 0);
  write("huge.ans", std::string((1 << 20) + 1, 'x'));
  write("dollar.txt", "fine\nUS$ 5\n");
  write("wide.txt", std::string(81, 'w') + "\r\n");
  std::string tall;
  for (int i = 0; i < 26; ++i) tall += "row\n";
  write("tall.txt", tall);
  write("escape.txt", "\x1b[31mred\n");
  // Beside the test's directory, reached by links from inside it.
  const fs::path outside = dir_.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "end.ans") << "secret";
  fs::create_symlink(outside / "end.ans", dir_ / "link_out.ans");
  fs::create_symlink(outside, dir_ / "folder_out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    ContentFile content;
    content.name = "UNTOUCHED";
    EXPECT_EQ(read(c.toml, content), c.error);
    EXPECT_EQ(content.name, "UNTOUCHED");
    EXPECT_FALSE(content.scroll_text);
  }
  fs::remove_all(outside);
}

TEST_F(ContentFileReader, RefusesAContentFileItCannotRead) {
  fs::create_directories(dir_ / "folder.toml");
  write("huge.toml", "# " + std::string(1 << 20, 'x') + "\n");
  write("end.ans", "\x1b[1;31mcall\x1b[0m us\r\n");
  write("END.TXT", "call us\n");
  const std::pair<const char*, const char*> cases[] = {
      // An end screen given where the content file goes: said so, and where it belongs.
      {"end.ans", "end.ans: ANSI art, not a content file; name it in one: end_screen = 'end.ans'"},
      {"END.TXT",
       "END.TXT: a plain-text screen, not a content file; name it in one: end_screen = "
       "'END.TXT'"},
      {"missing.toml", "missing.toml: cannot read: No such file or directory"},
      {"folder.toml", "folder.toml: cannot read: not a regular file"},
      {"huge.toml", "huge.toml: cannot read: larger than 1 MiB"},
  };
  for (const auto& [name, expected] : cases) {
    ContentFile content;
    std::string error;
    EXPECT_FALSE(read_content_file((dir_ / name).string(), {}, content, error));
    EXPECT_EQ(error, (dir_ / expected).string());
  }
}

TEST_F(ContentFileReader, LeavesWhatIsLeftOutToTheFaithfulIntro) {
  ContentFile content;
  ASSERT_EQ(read("# nothing but a comment\n", content), "");
  EXPECT_EQ(content.name, "KORVEL");
  EXPECT_FALSE(content.scroll_text || content.end_screen || content.background || content.face ||
               content.shade || content.stars);
  EXPECT_TRUE(content.glyphs.empty());
  std::array<uint8_t, 69> palette = content_start_palette(content);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), start_palette));
}

TEST_F(ContentFileReader, ReadsEveryKey) {
  write("art/end.ans", "\x1b[1;34mhello\x1b[0m$");
  const std::string colon_glyph = "\":\" = " + colon + "\n";
  ContentFile content;
  ASSERT_EQ(read("name = \"MY_BRD-2\"\n"
                 "scroll_text = \"my board: Telnet\"\n"
                 "end_screen = \"art/end.ans\"\n"
                 "[colours]\n"
                 "background = [1, 2, 3]\n"
                 "face = [0, 0, 63]\n"
                 "shade = [63, 0, 0]\n"
                 "stars = [10, 20, 30]\n"
                 "[glyphs]\n" +
                     colon_glyph,
                 content),
            "");
  EXPECT_EQ(content.name, "MY_BRD-2");
  EXPECT_EQ(content.scroll_text, "my board: Telnet");
  ASSERT_TRUE(content.end_screen);
  EXPECT_EQ(content.end_screen->kind, EndScreenKind::ansi_art);
  EXPECT_EQ(content.end_screen->path, (dir_ / "art/end.ans").string());
  // ANSI art is not this reader's to judge: even a '$' comes back as it was.
  EXPECT_EQ(content.end_screen->bytes, "\x1b[1;34mhello\x1b[0m$");
  EXPECT_EQ(content.background, (Colour{1, 2, 3}));
  EXPECT_EQ(content.face, (Colour{0, 0, 63}));
  EXPECT_EQ(content.shade, (Colour{63, 0, 0}));
  EXPECT_EQ(content.stars, (Colour{10, 20, 30}));
  ASSERT_EQ(content.glyphs.size(), 1u);
  EXPECT_EQ(content.glyphs[':'], colon_rows);

  std::array<uint8_t, 69> palette = content_start_palette(content);
  EXPECT_EQ(std::vector<uint8_t>(palette.begin(), palette.begin() + 12),
            (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 63, 63, 0, 0}));
}

// A character's glyph: its own, else a capital's lower-case one; and one from the caller's set.
TEST_F(ContentFileReader, FindsAGlyphForEachCharacter) {
  const std::string draw_upper_a = "[glyphs]\n\"A\" = " + colon + "\n";
  const std::string draw_lower_u = "[glyphs]\n\"\u00fc\" = " + colon + "\n";
  const std::string draw_upper_u = "[glyphs]\n\"\u00dc\" = " + colon + "\n";
  struct Case {
    std::string glyphs;
    ExtraGlyphs extra;
    std::string text;  // scroll_text, UTF-8
    bool accepted;
    std::string drawn_by;  // the characters whose glyphs draw text, one byte each
  } cases[] = {
      {"", {}, "Korvel BBS 33.6 - call", true, "korvel bbs 33.6 - call"},
      {draw_upper_a, {}, "Aa", true, "Aa"},
      {"", {}, "\u00dc\u00fc", false, ""},
      {draw_lower_u, {}, "\u00dc\u00fc", true, "\xfc\xfc"},
      {draw_upper_u, {}, "\u00dc", true, "\xdc"},
      // A lower-case letter takes no capital's glyph.
      {draw_upper_u, {}, "\u00fc", false, ""},
      {"", {':', 0xfc}, "a:\u00fc", true, "a:\xfc"},
      {"", {':'}, "a;", false, ""},
      // The multiplication sign is no capital letter, and the division sign no small one.
      {"[glyphs]\n\"\u00f7\" = " + colon + "\n", {}, "\u00d7", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyphs + c.text);
    ContentFile content;
    std::string error = read("scroll_text = \"" + c.text + "\"\n" + c.glyphs, content, c.extra);
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (!c.accepted) continue;
    std::string drawn_by;
    for (char ch : *content.scroll_text)
      drawn_by += char(glyph_character(content, GlyphCharacter(ch)));
    EXPECT_EQ(drawn_by, c.drawn_by);
  }
}

TEST_F(ContentFileReader, CountsTheScrollTextInCharacters) {
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {std::string(8000, 'a'), true},
      {std::string(8001, 'a'), false},
      {[] {
         std::string s;
         for (int i = 0; i < 8000; ++i) s += "\u00fc";
         return s;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    ContentFile content;
    std::string error =
        read("scroll_text = \"" + c.text + "\"\n[glyphs]\n\"\u00fc\" = " + colon + "\n", content);
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (c.accepted) {
      EXPECT_EQ(content.scroll_text->size(), 8000u);
    }
  }
}

// The end screen is found beside the content file, wherever the content file is named from.
TEST_F(ContentFileReader, FindsTheEndScreenBesideTheContentFile) {
  std::string full_screen;
  for (int row = 0; row < 25; ++row) full_screen += std::string(80, char('A' + row)) + "\r\n";
  write("end.txt", full_screen);
  write("screens/end.ans", "art");
  write("board/intro.toml", "");
  write("board/END.TXT", "upper case\n");
  fs::create_directories(dir_ / "board/sub");
  fs::create_symlink("end.txt", dir_ / "link.txt");
  fs::create_symlink(dir_ / "screens", dir_ / "screens_link");
  struct Case {
    std::string content_file;  // within the test's directory
    std::string end_screen;
    std::string found;  // within the test's directory
    std::string bytes;
  } cases[] = {
      {"intro.toml", "end.txt", "end.txt", full_screen},
      {"intro.toml", "screens/end.ans", "screens/end.ans", "art"},
      {"intro.toml", "./screens/../end.txt", "screens/../end.txt", full_screen},
      {"board/intro.toml", "sub/../END.TXT", "board/sub/../END.TXT", "upper case\n"},
      // A link is followed as long as it stays inside.
      {"intro.toml", "link.txt", "link.txt", full_screen},
      {"intro.toml", "screens_link/end.ans", "screens_link/end.ans", "art"},
      {"board/intro.toml", "END.TXT", "board/END.TXT", "upper case\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_file + " " + c.end_screen);
    ContentFile content;
    ASSERT_EQ(read("end_screen = \"" + c.end_screen + "\"\n", content, {}, c.content_file), "");
    ASSERT_TRUE(content.end_screen);
    EXPECT_EQ(fs::path(content.end_screen->path).lexically_normal(),
              (dir_ / c.found).lexically_normal());
    EXPECT_EQ(content.end_screen->bytes, c.bytes);
  }

  // Named from the directory it is in, the content file has no directory in its name.
  fs::path was = fs::current_path();
  fs::current_path(dir_ / "board");
  ContentFile content;
  std::string error;
  bool ok = read_content_file("intro.toml", {}, content, error);
  fs::current_path(was);
  ASSERT_TRUE(ok) << error;
}

// The kind comes from the last name's extension, as std::filesystem finds it: none for a name
// whose only dot is its first, or for a path ending in a directory.
TEST_F(ContentFileReader, TakesTheEndScreensKindFromItsNamesExtension) {
  write("a..txt", "two dots\n");
  write("..txt", "name of dots\n");
  write(".hidden.txt", "hidden\n");
  write("END.ANS", "art");
  const std::pair<const char*, const char*> cases[] = {
      {"a..txt", ""},
      {"..txt", ""},
      {".hidden.txt", ""},
      {"END.ANS", ""},
      {".ans",
       "intro.toml:1:14: end_screen: '.ans' is neither .ans (ANSI art) nor .txt (plain "
       "text)"},
      {"art.ans/end",
       "intro.toml:1:14: end_screen: 'art.ans/end' is neither .ans (ANSI art) nor "
       ".txt (plain text)"},
      {"end.txt/",
       "intro.toml:1:14: end_screen: 'end.txt/' is neither .ans (ANSI art) nor .txt "
       "(plain text)"},
      {"art/..",
       "intro.toml:1:14: end_screen: 'art/..' is neither .ans (ANSI art) nor .txt "
       "(plain text)"},
  };
  for (const auto& [end_screen, error] : cases) {
    SCOPED_TRACE(end_screen);
    ContentFile content;
    EXPECT_EQ(read("end_screen = \"" + std::string(end_screen) + "\"\n", content), error);
  }

  // Doubled slashes before the content file's name leave one before the end screen's.
  write("board/end.txt", "beside\n");
  ContentFile content;
  std::string error;
  write("board/intro.toml", "end_screen = \"end.txt\"\n");
  ASSERT_TRUE(read_content_file((dir_ / "board").string() + "//intro.toml", {}, content, error))
      << error;
  EXPECT_EQ(content.end_screen->path, (dir_ / "board/end.txt").string());
}

TEST_F(ContentFileReader, DerivesTheStarRampFromTheBrightestStar) {
  ContentFile content;
  content.stars = Colour{45, 45, 45};
  std::array<uint8_t, 69> palette = content_start_palette(content);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), start_palette))
      << "the faithful grey ramp follows from its brightest star";

  content.stars = Colour{63, 31, 1};
  palette = content_start_palette(content);
  struct Entry {
    int index;
    Colour colour;
  } entries[] = {
      {5, {0, 0, 0}},  {6, {63, 31, 1}}, {7, {58, 28, 0}}, {13, {33, 16, 0}},
      {19, {8, 4, 0}}, {20, {4, 2, 0}},  {21, {0, 0, 0}},  {4, {0, 0, 26}},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ((Colour{palette[e.index * 3], palette[e.index * 3 + 1], palette[e.index * 3 + 2]}),
              e.colour);
  }
}

TEST_F(ContentFileReader, FaithfulContentReadsBackAsTheFaithfulIntro) {
  write("end.txt", faithful_end_screen_text());
  ContentFile content;
  ASSERT_EQ(read(faithful_content_toml(), content), "");
  EXPECT_EQ(content.name, "KORVEL");
  EXPECT_EQ(content.scroll_text, std::string(scroll_text));
  std::array<uint8_t, 69> palette = content_start_palette(content);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), start_palette));
  EXPECT_TRUE(content.glyphs.empty());
  ASSERT_TRUE(content.end_screen);
  EXPECT_EQ(content.end_screen->kind, EndScreenKind::plain_text);

  // Row 1 is the CR LF before the text; each row after it one of its lines, padded to 80.
  std::string text = content.end_screen->bytes, rebuilt = "\r\n";
  for (size_t start = 1; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string row = text.substr(start, end - start);
    rebuilt += row + std::string(80 - row.size(), ' ');
    start = end + 1;
  }
  rebuilt += "\r\n$";
  EXPECT_EQ(text[0], '\n');
  EXPECT_EQ(rebuilt, std::string(end_text.bytes, end_text_length));
}

// The board's title, address and FILE_ID.DIZ lines are shown by DOS and BBS software as code page
// 437, a byte a column: each is refused where that cannot show it as written.
TEST_F(ContentFileReader, RefusesATitleAddressOrFileIdThatCannotBeShown) {
  const std::string w45(45, 'w'), w46(46, 'w');
  auto lines = [](size_t n) {
    std::string array = "[";
    for (size_t i = 0; i < n; ++i) array += std::string(i ? ", " : "") + "\"line\"";
    return array + "]";
  };
  const struct {
    std::string toml, error;
  } cases[] = {
      {"title = \"\"\n", "intro.toml:1:9: title: 0 characters, not 1 to 40"},
      {"title = \"" + std::string(41, 't') + "\"\n",
       "intro.toml:1:9: title: 41 characters, not 1 to 40"},
      {"title = 3\n", "intro.toml:1:9: title: an integer, not a string"},
      {"title = \"Caf\u00e9 \u20ac\"\n",
       "intro.toml:1:9: title: '\u20ac' is not a character of code page 437"},
      {"title = \"A\\u001b[5m\"\n",
       "intro.toml:1:9: title: U+001B is not a character of code page 437"},
      {"title = \"A\\r\\nB\"\n",
       "intro.toml:1:9: title: U+000D is not a character of code page 437"},
      {"title = \"A\\u001aB\"\n",
       "intro.toml:1:9: title: U+001A is not a character of code page 437"},
      {"title = \"A\\u007fB\"\n",
       "intro.toml:1:9: title: U+007F is not a character of code page 437"},
      {"address = \"" + w46 + "\"\n", "intro.toml:1:11: address: 46 characters, not 1 to 45"},
      {"address = \"telnet \\u0007\"\n",
       "intro.toml:1:11: address: U+0007 is not a character of code page 437"},
      {"file_id = 1\n", "intro.toml:1:11: file_id: an integer, not a table"},
      {"[file_id]\nline = [\"x\"]\n", "intro.toml:2:1: file_id: unknown key 'line'"},
      {"[file_id]\nlines = \"x\"\n",
       "intro.toml:2:9: file_id.lines: a string, not 1 to 10 lines of at most 45 characters"},
      {"[file_id]\nlines = []\n",
       "intro.toml:2:9: file_id.lines: 0 lines, not 1 to 10 lines of at most 45 characters"},
      {"[file_id]\nlines = " + lines(11) + "\n",
       "intro.toml:2:9: file_id.lines: 11 lines, not 1 to 10 lines of at most 45 characters"},
      {"[file_id]\nlines = [\"" + w45 + "\", \"" + w46 + "\"]\n",
       "intro.toml:2:59: file_id.lines line 2: 46 characters, not 0 to 45"},
      {"[file_id]\nlines = [\"ok\", 2]\n",
       "intro.toml:2:16: file_id.lines line 2: an integer, not a string"},
      {"[file_id]\nlines = [\"\u2554 ok\", \"\u2603\"]\n",
       "intro.toml:2:18: file_id.lines line 2: '\u2603' is not a character of code page 437"},
      {"[file_id]\nlines = [\"a\\r\\nb\"]\n",
       "intro.toml:2:10: file_id.lines line 1: U+000D is not a character of code page 437"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    ContentFile content;
    EXPECT_EQ(read(c.toml, content), c.error);
    EXPECT_FALSE(content.title || content.address || content.file_id);
  }
}

TEST_F(ContentFileReader, ReadsTheTitleAddressAndFileIdAsCodePage437) {
  ContentFile content;
  // 40 characters, 41 bytes.
  ASSERT_EQ(
      read("title = \"" + std::string(40 - 4, 't') +
               "caf\u00e9\"\n"
               "address = \"telnet bbs.example.org:2323\"\n"
               "[file_id]\n"
               "lines = [\"\u2554\u2550\u2557 NEON \u2591\u2592\u2593\", \"\", \"call \u00bd\"]\n",
           content),
      "");
  EXPECT_EQ(content.title, std::string(36, 't') + "caf\x82");
  EXPECT_EQ(content.address, "telnet bbs.example.org:2323");
  EXPECT_EQ(content.file_id,
            (std::vector<std::string>{"\xC9\xCD\xBB NEON \xB0\xB1\xB2", "", "call \xAB"}));
  // U+263A is what code page 437 shows for 01h, which a DIZ or a title would take as a control
  // byte.
  EXPECT_EQ(read("title = \"\u263a\"\n", content),
            "intro.toml:1:9: title: '\u263a' is not a character of code page 437");
}

// The commented examples make --init writes are keys the reader takes, once uncommented.
TEST_F(ContentFileReader, TheFaithfulFilesExamplesRead) {
  write("end.txt", faithful_end_screen_text());
  write("tune.rad", fixture_tune("tune.rad"));
  std::string toml = faithful_content_toml(), uncommented;
  for (size_t start = 0; start < toml.size();) {
    size_t end = toml.find('\n', start) + 1;
    std::string line = toml.substr(start, end - start);
    for (const char* key : {"# title =", "# address =", "# music =", "# [file_id]", "# lines ="}) {
      if (line.rfind(key, 0) == 0) line.erase(0, 2);
    }
    uncommented += line;
    start = end;
  }
  ContentFile content;
  ASSERT_EQ(read(uncommented, content), "") << uncommented;
  EXPECT_EQ(content.title, "Korvel BBS");
  EXPECT_EQ(content.address, "telnet bbs.example.org:2323");
  EXPECT_EQ(content.file_id, (std::vector<std::string>{"KORVEL BBS", "VGA intro for DOS"}));
  ASSERT_TRUE(content.music);
  EXPECT_EQ(content.music->bytes, fixture_tune("tune.rad"));
}

}  // namespace

// The music key: a RAD version 1 tune beside the content file, taken as its bytes, or one line
// that says what the file is instead.
TEST_F(ContentFileReader, TakesARadOneTuneOrSaysWhatTheFileIs) {
  const std::string tune = fixture_tune("tune.rad"), slow = fixture_tune("slow.rad");
  ASSERT_GT(tune.size(), 100u);
  ASSERT_GT(slow.size(), 100u);
  std::string rad2 = tune, rad_other = tune;
  rad2[16] = 0x21;
  rad_other[16] = 0x11;
  std::string mod(1084, '\0');
  mod.replace(1080, 4, "M.K.");
  std::string s3m(48, '\0');
  s3m.replace(44, 4, "SCRM");
  const std::string prefix = "intro.toml:1:9: music: ";
  struct Case {
    std::string file;  // named by the key, "" for a case that makes its own
    std::string bytes;
    std::string error;  // "" for a tune taken
  };
  const Case cases[] = {
      {"tune.rad", tune, ""},
      {"slow.rad", slow, ""},  // the slow timer and a description
      {"music/TUNE.RAD", tune, ""},
      // What follows the last pattern is no part of the tune: up to 64 KiB of it is taken.
      {"padded.rad", tune + std::string(65536 - tune.size(), '\x55'), ""},
      {"rad2.rad", rad2, "'rad2.rad' is a RAD version 2 tune; only version 1 tunes play"},
      {"rad11.rad", rad_other, "'rad11.rad' is a RAD tune of a version other than 1"},
      {"large.rad", tune + std::string(65537 - tune.size(), '\x55'),
       "'large.rad' is larger than 64 KiB, more than any RAD tune"},
      {"huge.rad", std::string((1 << 20) + 1, 'x'), "cannot read 'huge.rad': larger than 1 MiB"},
      {"empty.rad", "", "'empty.rad' is empty"},
      {"header.rad", tune.substr(0, 17),
       "'header.rad' ends before its instruments, order list and patterns do: a truncated RAD "
       "tune"},
      {"signature.rad", tune.substr(0, 8),
       "'signature.rad' ends before its instruments, order list and patterns do: a truncated RAD "
       "tune"},
      {"cut.rad", tune.substr(0, tune.size() - 20),
       "'cut.rad' ends inside a pattern: a truncated RAD tune"},
      {"notes.txt", "C D E F G\n",
       "'notes.txt' is not a Reality AdLib Tracker tune (no \"RAD by REALiTY!!\" at its start)"},
      {"tune.mid", std::string("MThd\0\0\0\6\0\1\0\1\0\x60", 14),
       "'tune.mid' is a MIDI file, not a Reality AdLib Tracker tune (RAD version 1)"},
      {"tune.mod", mod,
       "'tune.mod' is a ProTracker module (.mod), not a Reality AdLib Tracker tune (RAD version "
       "1)"},
      {"tune.s3m", s3m,
       "'tune.s3m' is a Scream Tracker module (.s3m), not a Reality AdLib Tracker tune (RAD "
       "version 1)"},
      {"opl.dro", "DBRAWOPL\2\0\0\0",
       "'opl.dro' is a DOSBox OPL capture (.dro), not a Reality AdLib Tracker tune (RAD version "
       "1)"},
      {"tune.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
       "'tune.wav' is a WAV recording, not a Reality AdLib Tracker tune (RAD version 1)"},
      {"missing.rad", "", "cannot read 'missing.rad': No such file or directory"},
      {"dir.rad", "", "cannot read 'dir.rad': not a regular file"},
      {"link_out.rad", "",
       "cannot read 'link_out.rad': a link to outside the content file's directory"},
      {"../tune.rad", "", "'../tune.rad' leads out of the content file's directory"},
  };
  fs::create_directories(dir_ / "dir.rad");
  const fs::path outside = dir_.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "tune.rad", std::ios::binary) << tune;
  fs::create_symlink(outside / "tune.rad", dir_ / "link_out.rad");
  for (const Case& c : cases) {
    const bool own_file = !c.bytes.empty() || c.file == "empty.rad";
    if (own_file) write(c.file, c.bytes);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ContentFile content;
    const std::string error = read("music = \"" + c.file + "\"\n", content);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      ASSERT_TRUE(content.music);
      EXPECT_EQ(content.music->bytes, c.bytes);
      EXPECT_EQ(fs::path(content.music->path), dir_ / c.file);
    } else {
      EXPECT_EQ(error, prefix + c.error);
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
  fs::remove_all(outside);

  ContentFile content;
  EXPECT_EQ(read("music = 5\n", content), "intro.toml:1:9: music: an integer, not a string");
  EXPECT_EQ(read("musik = \"tune.rad\"\n", content),
            "intro.toml:1:1: unknown key 'musik': did you mean 'music'?");
  ASSERT_EQ(read("name = \"X\"\n", content), "");
  EXPECT_FALSE(content.music) << "no key, no tune: the faithful silence";
}
