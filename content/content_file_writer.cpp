#include "content/content_file_writer.h"

#include "content/code_page.h"
#include "content/extra_glyph_art.h"
#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/scroller.h"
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
  if (content.title) keys.title = content::code_page_437_as_utf8(*content.title);
  if (content.address) keys.address = content::code_page_437_as_utf8(*content.address);
  if (content.file_id) {
    std::vector<std::string>& lines = keys.file_id.emplace();
    for (const std::string& line : *content.file_id) {
      lines.push_back(content::code_page_437_as_utf8(line));
    }
  }
  if (content.scroll_text) keys.scroll_text = latin1_as_utf8(*content.scroll_text);
  if (content.end_screen) keys.end_screen = content.end_screen->path;
  if (content.music) keys.music = content.music->path;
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
  if (keys.title) out += "title = " + basic_string(*keys.title) + "\n";
  if (keys.scroll_text) out += "scroll_text = " + basic_string(*keys.scroll_text) + "\n";
  if (keys.end_screen) out += "end_screen = " + basic_string(*keys.end_screen) + "\n";
  if (keys.music) out += "music = " + basic_string(*keys.music) + "\n";
  if (keys.address) out += "address = " + basic_string(*keys.address) + "\n";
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
  if (keys.file_id) {
    out += "\n[file_id]\nlines = [";
    for (size_t i = 0; i < keys.file_id->size(); ++i) {
      out += (i ? ",\n         " : "") + basic_string((*keys.file_id)[i]);
    }
    out += "]\n";
  }
  return out;
}

std::string faithful_content_toml() {
  auto colour = [](int entry) {
    return "[" + std::to_string(start_palette[entry * 3]) + ", " +
           std::to_string(start_palette[entry * 3 + 1]) + ", " +
           std::to_string(start_palette[entry * 3 + 2]) + "]";
  };
  std::string extra;
  for (const GlyphArt& glyph : extra_glyph_art) extra += glyph.character;
  return "# The intro's content: what it shows. Every key may be left out, and what is left out\n"
         "# stays the faithful intro's own; this file gives those values.\n"
         "\n"
         "# 1 to 8 of A-Z 0-9 _ -: the names of the files make writes.\n"
         "name = \"KORVEL\"\n"
         "\n"
         "# The board's title, at most 40 characters of code page 437: the window's, the page's,\n"
         "# the recordings' and FILE_ID.DIZ's. Left out, it is the end screen's SAUCE title, else\n"
         "# the name (KORVEL's being \"Korvel BBS\").\n"
         "# title = \"Korvel BBS\"\n"
         "\n"
         "# Up to 8000 characters, each with a glyph: a-z (capitals drawn the same unless drawn\n"
         "# under [glyphs]), 0-9, '-', '.', ' ', the shipped " +
         extra +
         "\n# and those drawn under [glyphs].\n"
         "scroll_text = " +
         basic_string(scroll_text) +
         "\n"
         "\n"
         "# The screen left behind, relative to this file: .ans (ANSI art) or .txt (plain text,\n"
         "# at most 25 rows of 80 columns, no '$').\n"
         "end_screen = \"end.txt\"\n"
         "\n"
         "# A tune for the AdLib, relative to this file: a Reality AdLib Tracker tune of version "
         "1\n"
         "# (.rad, at most 64 KiB), from once the intro's colours are up until Esc. Left out, the\n"
         "# intro is silent, as the faithful one is.\n"
         "# music = \"tune.rad\"\n"
         "\n"
         "# Where to call the board, at most 45 characters, for FILE_ID.DIZ.\n"
         "# address = \"telnet bbs.example.org:2323\"\n"
         "\n"
         "# Six bits a component, 0 to 63.\n"
         "[colours]\n"
         "background = " +
         colour(font_background) +
         "\n"
         "face = " +
         colour(font_face) +
         "    # the letters\n"
         "shade = " +
         colour(font_shade) +
         "   # their lower and right edges\n"
         "stars = " +
         colour(brightest_star_entry) +
         "  # the nearest star; farther ones dim evenly to black\n"
         "\n"
         "# Characters added or redrawn: 9 rows of 8, '.' background, '#' face, '+' shade.\n"
         "# [glyphs]\n"
         "# \":\" = [\"........\", \"...##...\", \"...##+..\", \"....++..\", \"........\",\n"
         "#        \"...##...\", \"...##+..\", \"....++..\", \"........\"]\n"
         "\n"
         "# FILE_ID.DIZ, the description a BBS lists with the file, as the board's own: up to 10\n"
         "# lines of at most 45 characters of code page 437. Left out, make writes the name, the\n"
         "# title, \"VGA intro for DOS\", the SAUCE author and group and the address.\n"
         "# [file_id]\n"
         "# lines = [\"KORVEL BBS\", \"VGA intro for DOS\"]\n";
}

std::string faithful_end_screen_text() {
  std::string_view bytes(end_text.bytes, end_text_length);
  std::string text = "\n";
  for (uint16_t line = 0; line < end_text_lines; ++line) {
    std::string_view row = bytes.substr(2 + line * end_text_columns, end_text_columns);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    text += std::string(row) + "\n";
  }
  return text;
}
