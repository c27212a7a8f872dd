#pragma once

// A board's content file made into the tables the intro reads: the start palette, the font strip
// with its charset, the scroll text as glyph characters, and the end screen as DOS prints it or as
// text memory holds it. Built once from a read content file; the faithful intro's own content gives
// the faithful tables byte for byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_file.h"
#include "core/intro/intro_table.h"
#include "core/palette/palette.h"

// The start palette's 23 entries with the content's colours in them. Entry 5 + k of the star ramp,
// k = 1 to 15, is floor(c * (16 - k) / 15) of each component c of stars.
std::array<uint8_t, start_palette_bytes> content_start_palette(const ContentFile& content);

namespace content {

struct BuiltTables {
  std::string name;
  std::array<uint8_t, start_palette_bytes> start_palette;
  std::string charset;              // glyph i draws charset[i]
  std::vector<uint8_t> font_image;  // 9 rows of font_width
  uint16_t font_width = 0;
  std::string scroll_text;  // glyph characters, with the zero that ends it
  // The end screen: printed (end_text, ended by '$') or, with end_text empty, written as cells.
  std::string end_text;
  std::vector<uint8_t> end_cells;  // character, attribute pairs
  // The board's tune as its file has it, checked; empty for none.
  std::string music;
  uint8_t cursor_row = 0, cursor_column = 0;
  bool bright_backgrounds = false;
  // From the ANSI art's SAUCE record, CP437, empty when there is none, as the record has them.
  std::string sauce_title, author, group;
  // The board's title (see board_title), its address and its own FILE_ID.DIZ lines (none for
  // make's), code page 437 without control bytes.
  std::string title, address;
  std::vector<std::string> file_id;
  // What the end screen does as DOS does but its maker may not mean, each "FILE: what", for make
  // to say; empty when nothing.
  std::vector<std::string> warnings;
};

// What the faithful intro is called wherever a title is shown.
inline constexpr const char* faithful_title = "Korvel BBS";

// The board's title, code page 437 on one line: the content's title key, else the end screen's
// SAUCE title, else the name (the faithful name's title being the faithful intro's).
std::string board_title(const ContentFile& content, std::string_view sauce_title);

// The title a name alone gives, for those that show the title only where it says more.
std::string title_of_name(const std::string& name);

// The board's title as UTF-8, for a window, a page, a video's title tag.
std::string title_text(const BuiltTables& built);

// The characters of the glyphs shipped beside the faithful font, for the reader to accept.
ExtraGlyphs shipped_extra_glyphs();

// The intro's content from what the file said, the faithful intro's for what it left out. False
// with one line in error when the end screen cannot be shown (ANSI art too tall, say).
bool build_tables(const ContentFile& content, BuiltTables& out, std::string& error);

// The table the core reads, pointing into built, which must outlive its use.
IntroTable intro_table_of(const BuiltTables& built);

// The table and everything it points to as one block for a 32-bit program, the table first and
// then the palette, charset, font, scroll text and end screen, each pointer base plus the
// offset of its part in the block (0 where there is none). The DOS program and the page carry their
// content in this form.
std::vector<uint8_t> content_block(const BuiltTables& built, uint32_t base);

}  // namespace content
