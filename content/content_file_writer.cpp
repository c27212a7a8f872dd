#include "content/content_file_writer.h"

#include "support/utf8.h"

namespace {

void escape(unsigned char code, std::string& out) {
  out += "\\u00";
  out += "0123456789abcdef"[code >> 4];
  out += "0123456789abcdef"[code & 0xF];
}

// Bytes from 0x80 on pass as they are: UTF-8 stays the characters it is, and bytes that are no
// UTF-8 stay so and are refused by the reader, as the same file is.
std::string basic_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      escape(c, out);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080 to U+009F, the other control characters, which TOML would take as they are.
      escape(next, out);
      ++i;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string latin1_as_utf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) support::append_utf8(static_cast<unsigned char>(c), out);
  return out;
}

std::string colour(const Colour& c) {
  return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         "]";
}

}  // namespace

ContentKeys content_keys(const ContentFile& content) {
  ContentKeys keys;
  keys.name = content.name;
  if (content.scroll_text) keys.scroll_text = latin1_as_utf8(*content.scroll_text);
  if (content.end_screen) keys.end_screen = content.end_screen->path;
  keys.background = content.background;
  keys.face = content.face;
  keys.shade = content.shade;
  keys.stars = content.stars;
  for (const auto& [character, rows] : content.glyphs) {
    keys.glyphs.emplace_back(latin1_as_utf8(std::string(1, char(character))),
                             std::vector<std::string>(rows.begin(), rows.end()));
  }
  return keys;
}

std::string content_toml(const ContentKeys& keys) {
  std::string out = "name = " + basic_string(keys.name) + "\n";
  if (keys.scroll_text) out += "scroll_text = " + basic_string(*keys.scroll_text) + "\n";
  if (keys.end_screen) out += "end_screen = " + basic_string(*keys.end_screen) + "\n";
  const std::pair<const char*, const std::optional<Colour>*> colours[] = {
      {"background", &keys.background},
      {"face", &keys.face},
      {"shade", &keys.shade},
      {"stars", &keys.stars}};
  bool any_colour = false;
  for (const auto& [key, value] : colours) {
    if (!*value) continue;
    if (!any_colour) out += "\n[colours]\n";
    any_colour = true;
    out += std::string(key) + " = " + colour(**value) + "\n";
  }
  if (!keys.glyphs.empty()) out += "\n[glyphs]\n";
  for (const auto& [character, rows] : keys.glyphs) {
    out += basic_string(character) + " = [";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + basic_string(rows[i]);
    out += "]\n";
  }
  return out;
}
