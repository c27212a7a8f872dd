#pragma once

// What the intro shows, as one table of where each part lies: the start palette, the font and the
// characters it draws, the scroll text and the end screen. Its start values are the faithful
// intro's own tables. A host may point it at a board's own before the intro starts; the DOS
// program and the page carry it in their data, where `korvel-intro make` writes another.
//
// The table is laid out the same on every 32-bit target (the DOS program's and the page's), so that
// one writer makes it for both: five pointers, the end screen's cells (a pointer, a count and three
// bytes), two 16-bit counts, 36 bytes in all.

#include <cstddef>
#include <cstdint>

#include "core/platform/platform.h"

struct IntroTable {
  const uint8_t* start_palette;  // start_palette_entries triples
  const char* charset;           // glyph i draws charset[i]; the last glyph stands in for others
  const uint8_t* font_image;     // font_height rows of font_width palette indices
  const char* scroll_text;       // ended by a zero byte, which no character may be
  // The end screen: either a text that DOS prints, ended by '$', or, with end_text null, cells
  // written into text memory as they stand.
  const char* end_text;
  TextCells end_cells;
  uint16_t glyph_count;
  uint16_t font_width;  // at least the screen's 320, so a glyph column always fits 16 bits
};

// The table's bytes in the 32-bit layout, and the longest scroll text a board may give: what the
// content block's writer and the page's buffer for it are sized by.
constexpr uint32_t intro_table_bytes = 36;
constexpr uint16_t longest_scroll_text = 8000;

static_assert(sizeof(void*) != 4 || (sizeof(IntroTable) == intro_table_bytes &&
                                     offsetof(IntroTable, end_cells) == 20 &&
                                     offsetof(IntroTable, glyph_count) == 32),
              "the content table's layout is shared by every 32-bit build and its writer");

extern IntroTable intro_table;
