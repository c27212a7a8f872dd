/*
 * Checks that content written as TOML means the same when read again, and that text made to break
 * out of its string stays inside it. Round trips go from a ContentFile through content_file_toml
 * and read() back to a second ContentFile, which expect_same compares field by field. Refusals go
 * from loosely typed ContentKeys through content_toml to read(), where the exact error message is
 * the result. Files that the text names come from a map in memory, so no disk is touched.
 */
#include "content/content_file_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "content/built_tables.h"

namespace {

using namespace std::string_literals;

// Nine rows of eight from '.', '#' and '+', the shape the reader's messages below ask of a glyph.
const GlyphRows colon_rows = {"........", "...##...", "...##+..", "....++..", "........",
                              "...##...", "...##+..", "....++..", "........"};

// Reads text as intro.toml beside the given files: the error, or "" with out filled.
std::string read(const std::string& text, const std::map<std::string, std::string>& files,
                 ContentFile& out) {
  // Looks a path up exactly as the reader decoded it, so a path altered by escaping is not found
  // and fails as an error.
  const FileLoader load = [&](const std::string& path, std::string& bytes, std::string& why) {
    auto file = files.find(path);
    if (file == files.end()) {
      // This wording ends up in the reader's message, and the end_screen refusal below expects it
      // word for word.
      why = "No such file or directory";
      return false;
    }
    bytes = file->second;
    return true;
  };
  std::string error;
  const bool ok =
      read_content_text("intro.toml", text, load, content::shipped_extra_glyphs(), out, error);
  // Success and an empty error must go together, which lets callers judge the outcome by the
  // returned string alone.
  EXPECT_EQ(ok, error.empty()) << error;
  return error;
}

void expect_same(const ContentFile& a, const ContentFile& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.scroll_text, b.scroll_text);
  // ASSERT leaves this function when just one side has an end screen, so b.end_screen is not
  // dereferenced while empty.
  ASSERT_EQ(a.end_screen.has_value(), b.end_screen.has_value());
  if (a.end_screen) {
    EXPECT_EQ(a.end_screen->kind, b.end_screen->kind);
    EXPECT_EQ(a.end_screen->path, b.end_screen->path);
    EXPECT_EQ(a.end_screen->bytes, b.end_screen->bytes);
  }
  EXPECT_EQ(a.background, b.background);
  EXPECT_EQ(a.face, b.face);
  EXPECT_EQ(a.shade, b.shade);
  EXPECT_EQ(a.stars, b.stars);
  EXPECT_EQ(a.glyphs, b.glyphs);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.address, b.address);
  EXPECT_EQ(a.file_id, b.file_id);
  ASSERT_EQ(a.music.has_value(), b.music.has_value());
  if (a.music) {
    EXPECT_EQ(a.music->path, b.music->path);
    EXPECT_EQ(a.music->bytes, b.music->bytes);
  }
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing.
ContentFile with(void (*set)(ContentFile&)) {
  ContentFile content;
  set(content);
  return content;
}

EndScreen plain(const std::string& path, const std::string& bytes) {
  return {EndScreenKind::plain_text, path, bytes};
}

// Content whose strings hold what would end a string, a line, a key or a table if written
// unescaped: the file written reads back as the same content, and nothing more.
TEST(ContentFileWriter, WhatItWritesReadsBackTheSame) {
  const struct {
    const char* what;
    ContentFile content;
  } cases[] = {
      {"nothing but the name", ContentFile{}},
      {"quotes, backslashes, brackets, '#' and '=' in the text", with([](ContentFile& c) {
         // Escaping the quote but not the backslash would turn the \"] near the end into \\"],
         // which reads as one backslash and then the end of the string.
         c.scroll_text = "say \"hi\" \\ \"] = 1 [glyphs] # not a comment \\\"] '''";
       })},
      {"Latin-1 and characters of its own", with([](ContentFile& c) {
         c.scroll_text = "caf\xE9 \xFF \xA0: \"\\";
         c.glyphs['\xFF'] = colon_rows;
         c.glyphs['\xA0'] = colon_rows;
         c.glyphs[':'] = colon_rows;
         c.glyphs['"'] = colon_rows;
         c.glyphs['\\'] = colon_rows;
         c.glyphs[']'] = colon_rows;
         c.glyphs['\xE9'] = colon_rows;
       })},
      {"an end screen's path with newlines, control characters and a table in it",
       with([](ContentFile& c) {
         // If the quote or newline got out unescaped, the rest would read as a colours table
         // setting face, a field that expect_same compares.
         c.end_screen =
             plain("a\"]\n[colours]\nface = [1, 2, 3]\r\t\x01\x7F\x1F\\\"#.txt"s, "hello\r\n");
       })},
      {"U+0080 to U+009F, and text after them", with([](ContentFile& c) {
         c.end_screen = plain("\xC2\x80\xC2\x85\n\xC2\x9F\"].ans", "\x1b[31mred");
         // plain() sets plain_text, so the kind is changed afterwards.
         c.end_screen->kind = EndScreenKind::ansi_art;
       })},
      {"every colour, the least and the most", with([](ContentFile& c) {
         c.name = "B-0_Z";
         c.background = Colour{0, 0, 0};
         c.face = Colour{63, 63, 63};
         // Three different components, so that a swapped order shows.
         c.shade = Colour{1, 32, 62};
         c.stars = Colour{63, 0, 9};
       })},
      {"a tune beside an end screen, its path with quotes and a newline", with([](ContentFile& c) {
         c.end_screen = plain("end.txt", "hello\r\n");
         // The s suffix keeps the zero bytes: the literal gives 21 bytes, where a plain C string
         // would stop after 18.
         c.music = MusicFile{"t\"]\nx.rad",
                             "RAD by REALiTY!!\x10\x06\x00\x01\x00"s + std::string(64, '\0')};
       })},
      {"one colour of four", with([](ContentFile& c) {
         // The other three colours keep their defaults and must come back as those.
         c.shade = Colour{5, 6, 7};
       })},
      // Code page 437, not Latin-1: 82h is 'é', C9h '╔'.
      {"a title, an address and FILE_ID.DIZ lines, with what would end their strings",
       with([](ContentFile& c) {
         c.title = "caf\x82 \xC9\xCD\xBB \"] [file_id]";
         c.address = "telnet \"bbs\\\":23";
         // The empty middle line must survive as a line, and the last one must stay text though it
         // looks like a key.
         c.file_id = std::vector<std::string>{"\xB0\xB1\xB2 \"]", "", "lines = [\"x\"]"};
         c.shade = Colour{5, 6, 7};
         c.glyphs[':'] = colon_rows;
       })},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string toml = content_file_toml(test.content);
    SCOPED_TRACE(toml);
    std::map<std::string, std::string> files;
    // Stored under the raw path, not the escaped one, since the reader has to arrive at the raw
    // path by itself.
    if (test.content.end_screen)
      files[test.content.end_screen->path] = test.content.end_screen->bytes;
    if (test.content.music) files[test.content.music->path] = test.content.music->bytes;
    ContentFile back;
    // A failed read ends the whole test here, so a half-filled result is not compared and later
    // cases do not run.
    ASSERT_EQ(read(toml, files, back), "");
    expect_same(back, test.content);
  }
}

ContentKeys keys_with(void (*set)(ContentKeys&)) {
  ContentKeys keys;
  set(keys);
  return keys;
}

// Keys as an editor may hold them, which the reader refuses: each refused for the one key it is
// in, with the whole text in the message, so that nothing of it became a key or a line of its
// own.
TEST(ContentFileWriter, HostileTextStaysInItsKey) {
  const struct {
    // Messages spell control characters as U+000A and the like. Positions count from 1: after
    // 'name = ' a value starts at column 8, after 'scroll_text = ' at column 15.
    ContentKeys keys;
    const char* error;
  } cases[] = {
      {keys_with([](ContentKeys& k) { k.name = "A\"]\nscroll_text = \"x\\"; }),
       "intro.toml:1:8: name: 'A\"]U+000Ascroll_text = \"x\\' is not 1 to 8 of A-Z 0-9 _ -"},
      {keys_with([](ContentKeys& k) { k.name = "\0\x1b\x7F\xC2\x85"s; }),
       "intro.toml:1:8: name: 'U+0000U+001BU+007FU+0085' is not 1 to 8 of A-Z 0-9 _ -"},
      {keys_with([](ContentKeys& k) { k.scroll_text = "ok\"\n[__proto__]\npolluted = 1\n"; }),
       "intro.toml:2:15: scroll_text: U+000A cannot be drawn by the scroller"},
      {keys_with([](ContentKeys& k) {
         // Two rows go in and the message must count two; a quote that closed the first string
         // early would change that.
         k.glyphs.emplace_back(":", std::vector<std::string>{"...\\\"], \"x\" = [\"", "........"});
       }),
       "intro.toml:4:7: glyphs.':': 2 rows, not 9 rows of 8 of '.', '#' and '+'"},
      {keys_with([](ContentKeys& k) {
         // Nine rows satisfy the row count, so the refusal comes from the characters: in row 1 the
         // quote is the first one not allowed.
         k.glyphs.emplace_back(
             ":", std::vector<std::string>{"..\"]\n[x]", "", "", "", "", "", "", "", ""});
       }),
       "intro.toml:4:8: glyphs.':' row 1: '\"' is none of '.', '#' and '+'"},
      {keys_with([](ContentKeys& k) {
         // The rows are well formed, leaving the key as the one thing to refuse.
         k.glyphs.emplace_back("\"] = 1\n[x", std::vector<std::string>(9, "........"));
       }),
       "intro.toml:4:1: glyphs.'\"] = 1U+000A[x': a glyph's key is one character"},
      {keys_with([](ContentKeys& k) { k.end_screen = "x\"]\n.txt"; }),
       "intro.toml:2:14: end_screen: cannot read 'x\"]U+000A.txt': No such file or directory"},
  };
  for (const auto& test : cases) {
    const std::string toml = content_toml(test.keys);
    SCOPED_TRACE(toml);
    ContentFile back;
    // No files are supplied, so a case that names an end screen fails in the loader.
    EXPECT_EQ(read(toml, {}, back), test.error);
  }
}

// Bytes that are no UTF-8 are written as they are, so that the file is refused as it would be
// from a disk, not mended into other text.
TEST(ContentFileWriter, BytesThatAreNoUtf8AreRefusedByTheReader) {
  ContentKeys keys;
  // The bytes FF and FE occur nowhere in valid UTF-8.
  keys.scroll_text = "ok \xFF\xFE";
  ContentFile back;
  const std::string error = read(content_toml(keys), {}, back);
  EXPECT_EQ(error.rfind("intro.toml:2:", 0), 0u) << error;
}

}  // namespace
