#include "core/intro/end_text.h"

#include "core/intro/end_logo.h"
#include "core/intro/phone_number.h"

// Never defined: reaching it while the text is put together at compile time stops the build.
void malformed_end_text(const char* why);

namespace {

struct Writer {
  EndText text{};
  uint16_t at = 0;

  constexpr void put(const char* part) {
    for (uint16_t i = 0; part[i] != '\0'; ++i) {
      char c = part[i];
      if (c == '$') malformed_end_text("a '$' would end the print early");
      text.bytes[at++] = c;
    }
  }
  constexpr void spaces(uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) text.bytes[at++] = ' ';
  }
  // Pads the line that starts at line_start to the full 80 columns.
  constexpr void end_line(uint16_t line_start) {
    if (at - line_start > end_text_columns) malformed_end_text("a line is wider than the screen");
    spaces(end_text_columns - (at - line_start));
  }
  constexpr void line(const char* content) {
    uint16_t start = at;
    put(content);
    end_line(start);
  }
};

constexpr EndText build_end_text() {
  Writer w;
  w.put("\r\n");

  uint16_t start = w.at;
  w.put("Code By Ostrand & Malbrun / Dorwanex");
  w.spaces(3);
  w.put("Call Korvel BBS Now!!!");
  w.spaces(1);
  w.put("+" BOARD_COUNTRY_CODE "-" BOARD_AREA_CODE "-" BOARD_SUBSCRIBER_NUMBER);
  w.end_line(start);

  w.line("");
  w.line("");
  for (const char* logo_line : end_logo) w.line(logo_line);
  w.line("");

  start = w.at;
  w.spaces(19);
  w.put("+" BOARD_COUNTRY_CODE "-(" BOARD_TRUNK_PREFIX ")" BOARD_AREA_CODE "-" BOARD_SUBSCRIBER_NUMBER);
  w.end_line(start);

  for (int i = 0; i < 6; ++i) w.line("");
  w.put("\r\n");
  w.text.bytes[w.at++] = '$';  // where DOS stops printing
  if (w.at != end_text_length) malformed_end_text("the text is not 1,285 bytes");
  return w.text;
}

}  // namespace

constexpr EndText end_text = build_end_text();
