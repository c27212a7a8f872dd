#pragma once

// Where a board's own content goes in the page: a script element of its own holding a string,
// empty in the built page (the module's own tables, the faithful intro), else the content block
// in base64 with its pointers as offsets from the block's start, and with a tune, a '.' (never a
// base64 digit) and the tune in base64 after it; the block before the '.' is empty when the board
// keeps the intro's own content. The module copies the block into
// a buffer of its own, so that buffer must hold the largest block a content file can give.

#include <cstdint>

#include "core/intro/intro_table.h"
#include "core/palette/palette.h"
#include "core/platform/vga.h"
#include "core/scroller/font.h"

namespace web {

// The table, the start palette, a charset and a font of at most 256 glyphs (8 x 9 each, the strip
// never narrower than the screen's 320), 8,000 characters of scroll text and the zero after
// them, and an end screen of at most 80 x 25 cells of two bytes (more than any printed one).
constexpr uint32_t largest_glyph_count = 256;
constexpr uint32_t content_capacity = intro_table_bytes + start_palette_bytes +
                                      largest_glyph_count +
                                      font_height * glyph_width * largest_glyph_count +
                                      longest_scroll_text + 1 + text_columns * text_rows * 2;

// A board's tune: a RAD file of at most 64 KiB, as the content file's music key takes.
constexpr uint32_t tune_capacity = 65536;

// The slot as the built page has it, exactly once; make writes the base64 between the two.
inline constexpr char content_slot_start[] = "<script>const KORVEL_CONTENT = \"";
inline constexpr char content_slot_end[] = "\";</script>";

}  // namespace web
