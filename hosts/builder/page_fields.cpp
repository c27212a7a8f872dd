/*
 * Converts a ContentKeys to length-prefixed text and back. Reading walks the entries by byte
 * position, since a value may itself contain spaces or newlines, and hands each key and value to
 * apply, which fills a local ContentKeys and refuses unknown keys, repeats of single fields and
 * misplaced rows. The caller's object is replaced only once the whole text has passed. Writing
 * sends each field through one helper, so the framing is made in one place.
 */
#include "hosts/builder/page_fields.h"

#include <optional>

namespace builder {
namespace {

constexpr size_t most_length_digits = 7;
constexpr size_t glyph_rows = 9;

// The digit limit is what keeps n from overflowing: seven digits give at most 9999999, which fits
// even a 32-bit size_t. Signs and spaces are refused, while leading zeros pass, so "07" is 7.
std::optional<size_t> decimal(std::string_view digits, size_t most_digits) {
  if (digits.empty() || digits.size() > most_digits) return std::nullopt;
  size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + size_t(c - '0');
  }
  return n;
}

// "R G B", each 0 to 63.
std::optional<Colour> colour(std::string_view value) {
  Colour c;
  for (size_t i = 0; i < 3; ++i) {
    // The last component takes all that remains, so a fourth number or a trailing space reaches
    // decimal and is refused there.
    const size_t end = i < 2 ? value.find(' ') : value.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<size_t> n = decimal(value.substr(0, end), 2);
    if (!n || *n > 63) return std::nullopt;
    c[i] = uint8_t(*n);
    value.remove_prefix(i < 2 ? end + 1 : end);
  }
  return c;
}

// An empty value still engages the optional, so a second entry is refused even after an empty
// first one.
bool set_once(std::optional<std::string>& field, std::string_view value) {
  if (field) return false;
  field = std::string(value);
  return true;
}

bool apply(std::string_view key, std::string_view value, bool& named, ContentKeys& keys) {
  std::optional<Colour>* colour_field = key == "background" ? &keys.background
                                        : key == "face"     ? &keys.face
                                        : key == "shade"    ? &keys.shade
                                        : key == "stars"    ? &keys.stars
                                                            : nullptr;
  if (colour_field) {
    // Tested before parsing, so a repeated colour is refused whatever its value; a malformed first
    // one leaves the field empty and fails below.
    if (*colour_field) return false;
    *colour_field = colour(value);
    return colour_field->has_value();
  }
  if (key == "name") {
    // The name is a plain string, which cannot tell unset from empty, hence the separate flag.
    if (named) return false;
    named = true;
    keys.name = std::string(value);
    return true;
  }
  if (key == "title") return set_once(keys.title, value);
  if (key == "address") return set_once(keys.address, value);
  if (key == "file_id_line") {
    // Not bounded here: the reader refuses more than a DIZ holds.
    if (!keys.file_id) keys.file_id.emplace();
    keys.file_id->emplace_back(value);
    return true;
  }
  if (key == "scroll_text") return set_once(keys.scroll_text, value);
  if (key == "end_screen") return set_once(keys.end_screen, value);
  if (key == "music") return set_once(keys.music, value);
  if (key == "glyph") {
    keys.glyphs.emplace_back(std::string(value), std::vector<std::string>());
    return true;
  }
  if (key == "row") {
    // A row needs a glyph before it, and a tenth row is refused; a glyph with fewer than nine
    // passes here.
    if (keys.glyphs.empty() || keys.glyphs.back().second.size() == glyph_rows) return false;
    keys.glyphs.back().second.emplace_back(value);
    return true;
  }
  return false;
}

void entry(std::string_view key, std::string_view value, std::string& out) {
  out += key;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

}  // namespace

bool read_page_fields(std::string_view text, ContentKeys& out, std::string& why) {
  if (text.size() > most_fields_bytes) {
    why = "the fields are larger than 4 MiB";
    return false;
  }
  ContentKeys keys;
  bool named = false;
  for (size_t at = 0; at < text.size();) {
    const size_t space = text.find(' ', at);
    // Without a space there is no newline to look for either, so npos carries over and the entry
    // is refused as malformed.
    const size_t newline = space == std::string_view::npos ? space : text.find('\n', space);
    const std::optional<size_t> length =
        newline == std::string_view::npos
            ? std::nullopt
            : decimal(text.substr(space + 1, newline - space - 1), most_length_digits);
    // The value and the newline after it, within the text.
    if (!length || *length >= text.size() - newline - 1 || text[newline + 1 + *length] != '\n') {
      why = "the fields are malformed at byte " + std::to_string(at);
      return false;
    }
    const std::string_view key = text.substr(at, space - at);
    if (!apply(key, text.substr(newline + 1, *length), named, keys)) {
      why = "the fields' entry at byte " + std::to_string(at) + " is not one the page has";
      return false;
    }
    // For "name 2\nHi\n" the space is at 4 and the newline at 6, so the next entry starts at 6 + 1
    // + 2 + 1 = 10, the end of the text.
    at = newline + 1 + *length + 1;
  }
  out = std::move(keys);
  return true;
}

std::string page_fields(const ContentKeys& keys) {
  std::string out;
  entry("name", keys.name, out);
  if (keys.title) entry("title", *keys.title, out);
  if (keys.scroll_text) entry("scroll_text", *keys.scroll_text, out);
  if (keys.end_screen) entry("end_screen", *keys.end_screen, out);
  if (keys.music) entry("music", *keys.music, out);
  if (keys.address) entry("address", *keys.address, out);
  if (keys.file_id) {
    for (const std::string& line : *keys.file_id) entry("file_id_line", line, out);
  }
  const std::pair<const char*, const std::optional<Colour>*> colours[] = {
      {"background", &keys.background},
      {"face", &keys.face},
      {"shade", &keys.shade},
      {"stars", &keys.stars}};
  for (const auto& [key, value] : colours) {
    if (!*value) continue;
    const Colour& c = **value;
    entry(key, std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]), out);
  }
  // Rows must directly follow their glyph, because reading attaches each to the latest one.
  for (const auto& [character, rows] : keys.glyphs) {
    entry("glyph", character, out);
    for (const std::string& row : rows) entry("row", row, out);
  }
  return out;
}

}  // namespace builder
