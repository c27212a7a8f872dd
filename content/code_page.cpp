#include "content/code_page.h"

#include "support/text_screen.h"
#include "support/utf8.h"

namespace content {
namespace {

bool control(unsigned char code) {
  return code < 0x20 || code == 0x7F;
}

}  // namespace

std::optional<unsigned char> code_page_437_code(char32_t c) {
  uint8_t code;
  if (!support::code_page_437_code(c, code) || control(code)) return std::nullopt;
  return code;
}

std::string code_page_437_as_utf8(std::string_view text) {
  std::string out;
  for (char c : text) support::append_utf8(support::code_page_437(static_cast<uint8_t>(c)), out);
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || control(static_cast<unsigned char>(c));
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace content
