#include "core/scroller/scroller.h"

#include "core/intro/intro_table.h"
#include "core/intro/phone_number.h"
#include "core/platform/platform.h"
#include "core/platform/vga.h"
#include "core/scroller/font.h"

// Each run's position in the text is checked below, so an edit that shifts the timing of the line
// does not go unnoticed.
constexpr char scroll_text[scroll_text_length + 1] =
    "      "                                                            // 0
    "k o r v e l"                                                       // 6
    "    "                                                              // 17
    "bbs"                                                               // 21
    "   "                                                               // 24
    "sysop - malbrun.dorwanex"                                          // 27
    "   "                                                               // 51
    "speed - 33.6"                                                      // 54
    "  "                                                                // 66
    "whq - tavri omel"                                                  // 68
    "  "                                                                // 84
    "hq - vrx.polmira.sundervik"                                        // 86
    "  "                                                                // 112
    "dist - dorwanex.kqo.hollen brestads.wendlemorrow"                  // 114
    "           "                                                       // 162
    "- call now -"                                                      // 173
    " "                                                                 // 185
    BOARD_COUNTRY_CODE "-" BOARD_AREA_CODE "-" BOARD_SUBSCRIBER_NUMBER  // 186
    "... . .  .    .   ."                                               // 198
    "                 ";                                                // 217, then the zero at 234

namespace {

constexpr bool text_at(uint16_t position, const char* run) {
  for (uint16_t i = 0; run[i] != '\0'; ++i) {
    if (scroll_text[position + i] != run[i]) return false;
  }
  return true;
}

constexpr bool phone_number_at(uint16_t from, uint16_t to) {
  for (uint16_t i = from; i < to; ++i) {
    if (!((scroll_text[i] >= '0' && scroll_text[i] <= '9') || scroll_text[i] == '-')) return false;
  }
  return true;
}

constexpr bool ends_only_at_its_length() {
  for (uint16_t i = 0; i < scroll_text_length; ++i) {
    if (scroll_text[i] == '\0') return false;
  }
  return scroll_text[scroll_text_length] == '\0';
}

}  // namespace

static_assert(text_at(0, "      k o r v e l    bbs   sysop"));
static_assert(text_at(54, "speed") && text_at(68, "whq") && text_at(86, "hq") &&
              text_at(114, "dist"));
static_assert(text_at(173, "- call now - " BOARD_COUNTRY_CODE "-"));
static_assert(text_at(198, "...") && text_at(216, ".                 "));
static_assert(phone_number_at(186, 198));
static_assert(scroll_text[scroll_text_length - 1] == ' ' && ends_only_at_its_length());
static_assert(pass_frames(scroll_text) == 936, "the faithful intro's pass, as its frames show it");

uint16_t scroll_position = 0;
uint16_t glyph_column = 0;
uint16_t column_steps_left = 0;

namespace {

constexpr uint16_t band_start = band_first_row * screen_width;
constexpr uint16_t band_bytes = band_rows * screen_width;
// The pair goes into columns 0 and 1 of rows 91 to 99; the move then carries each row's first two
// bytes to the end of the row above, so font row r lands at columns 318 and 319 of row 90 + r.
constexpr uint16_t entry_start = (band_first_row + 1) * screen_width;

// A character missing from the charset shows as the last glyph, the space; no text has one, as
// the built-in text is checked above and a board's own when it is read.
uint16_t glyph_number(char character) {
  const IntroTable& content = intro_table;
  uint16_t glyph = 0;
  while (glyph < content.glyph_count - 1 && content.charset[glyph] != character) ++glyph;
  return glyph;
}

}  // namespace

void scroll_step() {
  const IntroTable& content = intro_table;
  if (column_steps_left == 0) {
    char character = content.scroll_text[scroll_position++];
    // The terminating zero costs no frame: the first character is taken in the same call.
    if (character == '\0') {
      scroll_position = 0;
      character = content.scroll_text[scroll_position++];
    }
    glyph_column = glyph_number(character) * glyph_width;
    column_steps_left = frames_per_character;
  }

  for (uint16_t row = 0; row < font_height; ++row) {
    uint16_t from = row * content.font_width + glyph_column;
    uint16_t to = entry_start + row * screen_width;
    graphics_write(to, content.font_image[from]);
    graphics_write(to + 1, content.font_image[from + 1]);
  }

  // Row 100 is never written and feeds background into row 99, which so stays empty.
  graphics_copy_ascending(band_start, band_start + pixels_per_step, band_bytes);

  glyph_column += pixels_per_step;
  --column_steps_left;
}
