#include "content/art_file.h"

#include <cstring>

#include "support/text_screen.h"

namespace content {
namespace {

constexpr size_t sauce_size = 128;
constexpr size_t comment_line_size = 64;

std::string trimmed(const uint8_t* field, size_t size) {
  size_t begin = 0, end = size;
  while (begin < end && (field[begin] == ' ' || field[begin] == 0)) ++begin;
  while (end > begin && (field[end - 1] == ' ' || field[end - 1] == 0)) --end;
  return std::string(reinterpret_cast<const char*>(field + begin), end - begin);
}

// SAUCE's types of character art whose first number is the width in columns: ASCII, ANSi,
// ANSiMation, PCBoard, Avatar and TundraDraw (RIPscript's is in pixels, HTML and source have none).
bool width_in_columns(uint8_t file_type) {
  return file_type <= 2 || file_type == 4 || file_type == 5 || file_type == 8;
}

}  // namespace

std::span<const uint8_t> without_sauce(std::span<const uint8_t> bytes, Sauce& out) {
  out = {};
  if (bytes.size() < sauce_size) return bytes;
  const uint8_t* sauce = bytes.data() + bytes.size() - sauce_size;
  if (std::memcmp(sauce, "SAUCE00", 7) != 0) return bytes;
  out.title = trimmed(sauce + 7, 35);
  out.author = trimmed(sauce + 42, 20);
  out.group = trimmed(sauce + 62, 20);
  const uint8_t data_type = sauce[94], file_type = sauce[95];
  const uint8_t comment_lines = sauce[104], flags = sauce[105];
  // The flag means this only for character art in ANSi.
  out.ice_colours = data_type == 1 && file_type == 1 && (flags & 1) != 0;
  if (data_type == 1 && width_in_columns(file_type)) out.width = sauce[96] | sauce[97] << 8;
  size_t end = bytes.size() - sauce_size;
  const size_t comment_size = 5 + comment_line_size * comment_lines;
  if (comment_lines > 0 && end >= comment_size &&
      std::memcmp(bytes.data() + end - comment_size, "COMNT", 5) == 0)
    end -= comment_size;
  return bytes.first(end);
}

int utf8_sequence(std::span<const uint8_t> bytes, size_t at, char32_t& c) {
  const uint8_t lead = bytes[at];
  int more;
  char32_t least;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - at <= size_t(more)) return 0;
  for (int k = 1; k <= more; ++k) {
    const uint8_t b = bytes[at + k];
    if ((b & 0xC0) != 0x80) return 0;
    c = c << 6 | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return 1 + more;
}

bool saved_as_utf8(std::span<const uint8_t> bytes) {
  bool marked = false;
  for (size_t at = 0; at < bytes.size();) {
    char32_t c;
    const int length = utf8_sequence(bytes, at, c);
    if (length == 0) return false;
    uint8_t code;
    marked = marked || length > 2 || (length == 2 && support::code_page_437_code(c, code));
    at += size_t(length);
  }
  return marked;
}

}  // namespace content
