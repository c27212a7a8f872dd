// The page make writes: the faithful content gives the built page byte for byte, a board's block
// lands in the one slot and nothing else moves, a tune follows it there in the page with the
// music (only then), the title follows the content, and the largest content a file can give fits
// the module's buffer.

#include "make/page_template.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hosts/web/content_slot.h"

namespace {

std::string read_page(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string built_page_file() {
  return read_page(KORVEL_WEB_PAGE);
}

content::BuiltTables built_from(const ContentFile& content) {
  content::BuiltTables built;
  std::string error;
  EXPECT_TRUE(content::build_tables(content, built, error)) << error;
  return built;
}

std::string page_of(const content::BuiltTables& built) {
  std::string html, error;
  EXPECT_TRUE(make::write_page(built, html, error)) << error;
  return html;
}

// What stands between the first start and the end after it, cut out of page.
std::string take_between(std::string& page, const std::string& start, const std::string& end) {
  const size_t begin = page.find(start);
  if (begin == std::string::npos) return "(none)";
  const size_t inside = begin + start.size();
  const size_t finish = page.find(end, inside);
  if (finish == std::string::npos) return "(unended)";
  std::string between = page.substr(inside, finish - inside);
  page.erase(inside, finish - inside);
  return between;
}

std::vector<uint8_t> from_base64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0, count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | uint32_t(digits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(uint8_t(bits >> count));
    }
  }
  return bytes;
}

ContentFile board() {
  ContentFile content;
  content.name = "NEON";
  content.scroll_text = "call neon: telnet://neon.example/ now!";
  return content;
}

TEST(PageTemplate, TheFaithfulContentGivesTheBuiltPage) {
  const std::string built = built_page_file();
  ASSERT_GT(built.size(), 10000u) << KORVEL_WEB_PAGE;
  const std::string page = page_of(built_from(ContentFile{}));
  EXPECT_EQ(page.size(), built.size());
  EXPECT_TRUE(page == built) << "write_page changed the faithful page";
}

TEST(PageTemplate, ABoardsBlockFillsTheOneSlotAndNothingElseMoves) {
  std::string built = built_page_file();
  const size_t first = built.find(web::content_slot_start);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(built.find(web::content_slot_start, first + 1), std::string::npos);
  EXPECT_EQ(take_between(built, web::content_slot_start, web::content_slot_end), "");

  const content::BuiltTables content = built_from(board());
  std::string page = page_of(content);
  const std::string slot = take_between(page, web::content_slot_start, web::content_slot_end);
  EXPECT_EQ(from_base64(slot), content::content_block(content, 0));
  EXPECT_EQ(slot.size() % 4, 0u);
  EXPECT_EQ(take_between(page, "<title>", "</title>"), "NEON");
  EXPECT_EQ(take_between(built, "<title>", "</title>"), "Korvel BBS");
  EXPECT_TRUE(page == built) << "more changed than the slot and the title";
}

// A tune follows the block after a '.', which no base64 has; with the faithful content the block
// stays out (the module has it), so the slot is the '.' and the tune. The largest tune a content
// file takes fits; one byte more is refused.
TEST(PageTemplate, ATuneFollowsItsBlockInTheSlot) {
  const std::string tune = "RAD by REALiTY!!\x10\x06\x00\x01\x00" + std::string(64, '\0');
  struct Case {
    const char* name;
    ContentFile content;
  } cases[] = {{"a board's", board()}, {"the faithful", ContentFile{}}};
  for (Case& c : cases) {
    content::BuiltTables built = built_from(c.content);
    const std::vector<uint8_t> block = content::content_block(built, 0);
    built.music = tune;
    std::string page = page_of(built);
    const std::string slot = take_between(page, web::content_slot_start, web::content_slot_end);
    const size_t dot = slot.find('.');
    ASSERT_NE(dot, std::string::npos) << c.name;
    EXPECT_EQ(slot.find('.', dot + 1), std::string::npos) << c.name;
    if (c.content.scroll_text) {
      EXPECT_EQ(from_base64(slot.substr(0, dot)), block) << c.name;
    } else {
      EXPECT_EQ(dot, 0u) << c.name << " content's block is left to the module";
    }
    const std::vector<uint8_t> carried = from_base64(slot.substr(dot + 1));
    EXPECT_EQ(std::string(carried.begin(), carried.end()), tune) << c.name;
  }

  content::BuiltTables built = built_from(board());
  built.music.assign(web::tune_capacity, 'x');
  std::string html, error;
  EXPECT_TRUE(make::write_page(built, html, error)) << error;
  built.music.push_back('x');
  EXPECT_FALSE(make::write_page(built, html, error));
  EXPECT_EQ(error, "the tune takes 65537 bytes, more than the 65536 the page has room for");
}

// The page is the one with the music only for a board with a tune, whatever else the board has:
// without one, the faithful page, which carries no player and no sound. Each made page, its slot
// and title taken out, is the built page it came from, taken so too.
TEST(PageTemplate, OnlyATuneGetsThePageWithTheMusic) {
  const std::string pages[] = {built_page_file(), read_page(KORVEL_WEB_MUSIC_PAGE)};
  ASSERT_GT(pages[1].size(), pages[0].size()) << KORVEL_WEB_MUSIC_PAGE;
  const std::string tune = "RAD by REALiTY!!\x10\x06\x00\x01\x00" + std::string(64, '\0');
  struct Case {
    const char* name;
    ContentFile content;
    bool tune;
  } cases[] = {{"faithful", ContentFile{}, false},
               {"faithful with a tune", ContentFile{}, true},
               {"a board's", board(), false},
               {"a board's with a tune", board(), true}};
  for (Case& c : cases) {
    content::BuiltTables built = built_from(c.content);
    if (c.tune) built.music = tune;
    std::string page = page_of(built);
    std::string from = pages[c.tune];
    for (std::string* html : {&page, &from}) {
      take_between(*html, web::content_slot_start, web::content_slot_end);
      take_between(*html, "<title>", "</title>");
    }
    EXPECT_TRUE(page == from) << c.name << ": not the " << (c.tune ? "music" : "faithful")
                              << " page";
  }
}

TEST(PageTemplate, TheTitleIsTheBoardsElseTheArtsElseTheName) {
  struct Case {
    const char* name;
    std::optional<std::string> title;  // the key, code page 437
    const char* sauce_title;
    bool own_text;
    const char* title_shown;
  } cases[] = {
      // CP437 as UTF-8, and what HTML would take for markup escaped.
      {"NEON", std::nullopt, "Neon & <Friends> caf\x82", true, "Neon &amp; &lt;Friends&gt; café"},
      {"NEON", std::nullopt, "\xC9\xCD\xBB \"quoted\" 'too'", true,
       "╔═╗ &quot;quoted&quot; &#39;too&#39;"},
      // Bytes that would break the line or start an escape in a SAUCE title are spaces.
      {"NEON", std::nullopt, "Neon\x1B[31m\r\n\aBBS\x1A", true, "Neon [31m BBS"},
      {"NEON", std::nullopt, "", true, "NEON"},
      // The board's title comes before the art's.
      {"NEON", "Neon </title> BBS \x01", "The Art", true, "Neon &lt;/title&gt; BBS"},
      {"KORVEL", "Korvel \x82", "", false, "Korvel é"},
      // The faithful intro under another name is still titled so.
      {"MYBBS", std::nullopt, "", false, "MYBBS"},
      // The faithful name is the page's own title.
      {"KORVEL", std::nullopt, "", true, "Korvel BBS"},
  };
  for (const Case& c : cases) {
    ContentFile content = c.own_text ? board() : ContentFile{};
    content.name = c.name;
    content.title = c.title;
    content::BuiltTables built = built_from(content);
    // As build_tables titles it when the end screen's SAUCE record says so.
    built.title = content::board_title(content, c.sauce_title);
    std::string page = page_of(built);
    EXPECT_EQ(take_between(page, "<title>", "</title>"), c.title_shown)
        << c.name << " " << c.sauce_title;
    EXPECT_EQ(take_between(page, web::content_slot_start, web::content_slot_end).empty(),
              !c.own_text)
        << c.name;
  }
}

TEST(PageTemplate, TheLargestContentFitsAndMoreIsRefused) {
  // Every character the scroller can draw drawn anew, in a text of the most characters, and an
  // end screen of every cell.
  ContentFile content;
  GlyphRows rows;
  rows.fill("+#+#+#+#");
  std::string text;
  for (unsigned c = 0x20; c <= 0xFF; ++c) {
    if (c > 0x7E && c < 0xA0) continue;
    content.glyphs[GlyphCharacter(c)] = rows;
    text += char(c);
  }
  text.resize(longest_scroll_text, 'x');
  content.scroll_text = text;
  std::string art;
  for (int row = 0; row < 25; ++row) {
    art += "\x1b[1;3" + std::to_string(row % 8) + ";4" + std::to_string(7 - row % 8) + "m" +
           std::string(80, char(0xB0 + row));
  }
  content.end_screen = EndScreen{EndScreenKind::ansi_art, "full.ans", art};
  const content::BuiltTables largest = built_from(content);
  ASSERT_EQ(largest.end_cells.size(), 80u * 25 * 2);
  EXPECT_GT(largest.charset.size(), 180u);
  const std::vector<uint8_t> block = content::content_block(largest, 0);
  EXPECT_LE(block.size(), web::content_capacity);
  std::string html, error;
  EXPECT_TRUE(make::write_page(largest, html, error)) << error;

  content::BuiltTables too_large = largest;
  too_large.scroll_text.insert(0, web::content_capacity - block.size() + 1, 'x');
  EXPECT_FALSE(make::write_page(too_large, html, error));
  EXPECT_EQ(error, "the content takes " + std::to_string(web::content_capacity + 1) +
                       " bytes, more than the " + std::to_string(web::content_capacity) +
                       " the page has room for");
}

}  // namespace
