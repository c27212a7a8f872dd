#include "content/content_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

// Header-only and without exceptions: errors come back as data, like everything else here.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "content/extra_glyph_art.h"
#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/glyph_art.h"
#include "core/scroller/scroller.h"
#include "support/input_file.h"
#include "support/utf8.h"

namespace {

constexpr size_t max_file_bytes = 1 << 20;
constexpr size_t max_scroll_text = 8000;
constexpr size_t end_screen_rows = 25;
constexpr size_t end_screen_columns = 80;
constexpr int colour_max = 63;
constexpr int first_star = 6;
constexpr int star_count = 15;

// A failure that has already been put into words.
struct Failure {
  std::string message;
};

bool drawable(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

// toml++ has checked that every string is UTF-8, so this need not.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
    for (int k = 1; k <= more && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += 1 + more;
  }
  return out;
}

std::string code_point(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
  return buffer;
}

// A character as a message shows it: quoted if it prints, its code point if it does not, so that
// no control character reaches the terminal.
std::string named(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return code_point(c);
  std::string s = "'";
  support::append_utf8(c, s);
  return s + "'";
}

// A key or a path as a message shows it, control characters as code points.
std::string shown(std::string_view text) {
  std::string s = "'";
  for (char32_t c : decode_utf8(text)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      s += code_point(c);
    } else {
      support::append_utf8(c, s);
    }
  }
  return s + "'";
}

bool lower_has_upper(GlyphCharacter c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

std::string counted(size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date and time";
    default:
      return "nothing";
  }
}

// Reads a whole regular file of at most max_file_bytes. Opened without blocking, so that a FIFO
// is refused instead of waited on.
bool read_bounded(const std::string& path, std::string& bytes, std::string& why) {
  const support::InputFile input = support::open_regular_file(path);
  if (input.error_number != 0 || input.not_regular) {
    why = input.not_regular ? "not a regular file" : std::strerror(input.error_number);
    return false;
  }
  bytes.clear();
  bool ok = true;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(input.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (bytes.size() + size_t(n) > max_file_bytes) {
      why = "larger than 1 MiB";
      ok = false;
    } else {
      bytes.append(buffer, size_t(n));
    }
  }
  ::close(input.fd);
  return ok;
}

class Reader {
 public:
  Reader(const std::string& path, const FileLoader& load, const ExtraGlyphs& extra)
      : path_(path), load_(load), extra_(extra) {}

  void read(const toml::table& root, Content& content) {
    // Glyphs first: the scroll text is checked against them, wherever the table stands.
    if (const toml::node* glyphs = root.get("glyphs")) read_glyphs(*glyphs, content);
    for (const auto& [key, node] : root) {
      if (key == "name") {
        content.name = name(node);
      } else if (key == "scroll_text") {
        content.scroll_text = scroll_text(node, content);
      } else if (key == "end_screen") {
        content.end_screen = end_screen(node);
      } else if (key == "colours") {
        read_colours(node, content);
      } else if (key != "glyphs") {
        fail(key.source(), "unknown key " + shown(key.str()));
      }
    }
  }

  [[noreturn]] void fail(const toml::source_region& at, const std::string& what) const {
    throw Failure{where(at) + what};
  }

  std::string where(const toml::source_region& at) const {
    if (at.begin.line == 0) return path_ + ": ";
    return path_ + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column) +
           ": ";
  }

 private:
  const std::string& string_value(const toml::node& node, const std::string& key) const {
    const toml::value<std::string>* s = node.as_string();
    if (!s) fail(node.source(), key + ": " + std::string(type_name(node)) + ", not a string");
    return s->get();
  }

  std::string name(const toml::node& node) const {
    const std::string& value = string_value(node, "name");
    bool ok = !value.empty() && value.size() <= 8;
    for (char c : value) {
      ok &= (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    if (!ok) fail(node.source(), "name: " + shown(value) + " is not 1 to 8 of A-Z 0-9 _ -");
    return value;
  }

  bool has_glyph(const Content& content, GlyphCharacter c) const {
    if (content.glyphs.count(c) || extra_.count(c)) return true;
    for (const GlyphArt& glyph : glyph_art) {
      if (GlyphCharacter(glyph.character) == c) return true;
    }
    return false;
  }

  std::string scroll_text(const toml::node& node, const Content& content) const {
    std::u32string text = decode_utf8(string_value(node, "scroll_text"));
    if (text.empty() || text.size() > max_scroll_text) {
      fail(node.source(), "scroll_text: " + counted(text.size(), "character") + ", not 1 to " +
                              std::to_string(max_scroll_text));
    }
    std::string bytes;
    for (char32_t c : text) {
      if (!drawable(c)) {
        fail(node.source(), "scroll_text: " + named(c) + " cannot be drawn by the scroller");
      }
      GlyphCharacter g = glyph_character(content, GlyphCharacter(c));
      if (!has_glyph(content, g)) {
        fail(node.source(), "scroll_text: " + named(c) + " has no glyph; draw one under [glyphs]");
      }
      bytes += char(c);
    }
    return bytes;
  }

  EndScreen end_screen(const toml::node& node) const {
    const std::string& value = string_value(node, "end_screen");
    std::filesystem::path relative(value);
    std::string extension = relative.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    EndScreen screen;
    if (extension == ".ans") {
      screen.kind = EndScreenKind::ansi_art;
    } else if (extension == ".txt") {
      screen.kind = EndScreenKind::plain_text;
    } else {
      fail(node.source(),
           "end_screen: " + shown(value) + " is neither .ans (ANSI art) nor .txt (plain text)");
    }
    if (relative.is_absolute()) {
      fail(node.source(),
           "end_screen: " + shown(value) + " is not relative to the content file's directory");
    }
    screen.path = (std::filesystem::path(path_).parent_path() / relative).string();
    std::string why;
    if (!load_(screen.path, screen.bytes, why)) {
      fail(node.source(), "end_screen: cannot read " + shown(screen.path) + ": " + why);
    }
    if (screen.kind == EndScreenKind::plain_text) check_text(node, screen);
    return screen;
  }

  // DOS prints the text up to its first '$', a byte to a column, so the screen holds it as written
  // only if it fits and has no '$'; a control character would move the cursor on its own.
  void check_text(const toml::node& node, const EndScreen& screen) const {
    std::string_view text = screen.bytes;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    size_t row = 0;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++row;
      std::string at = "end_screen: " + shown(screen.path) + " row " + std::to_string(row);
      if (row > end_screen_rows) {
        fail(node.source(), "end_screen: " + shown(screen.path) + " has more than " +
                                std::to_string(end_screen_rows) + " rows");
      }
      if (line.size() > end_screen_columns) {
        fail(node.source(), at + " has " + std::to_string(line.size()) + " columns, more than " +
                                std::to_string(end_screen_columns));
      }
      for (char c : line) {
        if (c == '$') fail(node.source(), at + " has a '$', at which DOS stops printing");
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          fail(node.source(), at + " has the control character " + code_point(char32_t(c)));
        }
      }
      start = end + 1;
    }
  }

  const toml::table& table(const toml::node& node, const std::string& key) const {
    const toml::table* t = node.as_table();
    if (!t) fail(node.source(), key + ": " + std::string(type_name(node)) + ", not a table");
    return *t;
  }

  void read_colours(const toml::node& node, Content& content) const {
    for (const auto& [key, value] : table(node, "colours")) {
      std::optional<Colour>* colour = key == "background" ? &content.background
                                      : key == "face"     ? &content.face
                                      : key == "shade"    ? &content.shade
                                      : key == "stars"    ? &content.stars
                                                          : nullptr;
      if (!colour) fail(key.source(), "colours: unknown key " + shown(key.str()));
      std::string name = "colours." + std::string(key.str());
      const toml::array* array = value.as_array();
      if (!array || array->size() != 3) {
        std::string was = array ? counted(array->size(), "value") : std::string(type_name(value));
        fail(value.source(), name + ": " + was + ", not 3 integers 0 to 63");
      }
      Colour c;
      for (size_t i = 0; i < 3; ++i) {
        const toml::node& component = *array->get(i);
        const toml::value<int64_t>* n = component.as_integer();
        if (!n) {
          fail(component.source(),
               name + ": " + std::string(type_name(component)) + ", not an integer 0 to 63");
        }
        if (n->get() < 0 || n->get() > colour_max) {
          fail(component.source(), name + ": " + std::to_string(n->get()) + " is not 0 to 63");
        }
        c[i] = uint8_t(n->get());
      }
      *colour = c;
    }
  }

  void read_glyphs(const toml::node& node, Content& content) const {
    for (const auto& [key, value] : table(node, "glyphs")) {
      std::u32string character = decode_utf8(key.str());
      std::string name = "glyphs." + shown(key.str());
      if (character.size() != 1) fail(key.source(), name + ": a glyph's key is one character");
      if (!drawable(character[0])) {
        fail(key.source(), "glyphs: " + named(character[0]) + " cannot be drawn by the scroller");
      }
      const toml::array* array = value.as_array();
      if (!array || array->size() != 9) {
        std::string was = array ? counted(array->size(), "row") : std::string(type_name(value));
        fail(value.source(), name + ": " + was + ", not 9 rows of 8 of '.', '#' and '+'");
      }
      GlyphRows rows;
      for (size_t i = 0; i < 9; ++i) {
        const toml::node& row = *array->get(i);
        std::string at = name + " row " + std::to_string(i + 1);
        const toml::value<std::string>* s = row.as_string();
        if (!s) fail(row.source(), at + ": " + std::string(type_name(row)) + ", not a string");
        std::u32string pixels = decode_utf8(s->get());
        for (char32_t p : pixels) {
          if (p != '.' && p != '#' && p != '+') {
            fail(row.source(), at + ": " + named(p) + " is none of '.', '#' and '+'");
          }
        }
        if (pixels.size() != 8) {
          fail(row.source(), at + ": " + counted(pixels.size(), "column") + ", not 8");
        }
        rows[i] = s->get();
      }
      content.glyphs[GlyphCharacter(character[0])] = rows;
    }
  }

  const std::string& path_;
  const FileLoader& load_;
  const ExtraGlyphs& extra_;
};

}  // namespace

bool read_content_file(const std::string& path, const ExtraGlyphs& extra_glyphs, Content& out,
                       std::string& error) {
  std::string bytes, why;
  if (!read_bounded(path, bytes, why)) {
    error = path + ": cannot read: " + why;
    return false;
  }
  return read_content_text(path, bytes, read_bounded, extra_glyphs, out, error);
}

bool read_content_text(const std::string& path, std::string_view text, const FileLoader& load,
                       const ExtraGlyphs& extra_glyphs, Content& out, std::string& error) {
  toml::parse_result parsed = toml::parse(text, std::string_view(path));
  Reader reader(path, load, extra_glyphs);
  if (!parsed) {
    error = reader.where(parsed.error().source()) + std::string(parsed.error().description());
    return false;
  }
  // The reader is deep in a table when it meets a fault; the exception stays inside this file.
  try {
    Content content;
    reader.read(parsed.table(), content);
    out = std::move(content);
    return true;
  } catch (const Failure& failure) {
    error = failure.message;
    return false;
  }
}

GlyphCharacter glyph_character(const Content& content, GlyphCharacter character) {
  if (lower_has_upper(character) && !content.glyphs.count(character)) {
    return GlyphCharacter(character + 0x20);
  }
  return character;
}

std::array<uint8_t, 69> content_start_palette(const Content& content) {
  std::array<uint8_t, 69> palette;
  std::copy(start_palette, start_palette + 69, palette.begin());
  auto put = [&](int entry, const Colour& colour) {
    for (int i = 0; i < 3; ++i) palette[entry * 3 + i] = colour[i];
  };
  if (content.background) put(font_background, *content.background);
  if (content.face) put(font_face, *content.face);
  if (content.shade) put(font_shade, *content.shade);
  if (content.stars) {
    for (int k = 1; k <= star_count; ++k) {
      Colour star;
      for (int i = 0; i < 3; ++i) star[i] = uint8_t((*content.stars)[i] * (16 - k) / 15);
      put(first_star - 1 + k, star);
    }
  }
  return palette;
}

std::string faithful_content_toml() {
  auto colour = [](int entry) {
    return "[" + std::to_string(start_palette[entry * 3]) + ", " +
           std::to_string(start_palette[entry * 3 + 1]) + ", " +
           std::to_string(start_palette[entry * 3 + 2]) + "]";
  };
  std::string extra;
  for (const GlyphArt& glyph : extra_glyph_art) extra += glyph.character;
  std::string text;
  for (const char* c = scroll_text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') text += '\\';
    text += *c;
  }
  return "# The intro's content: what it shows. Every key may be left out, and what is left out\n"
         "# stays the faithful intro's own; this file gives those values.\n"
         "\n"
         "# 1 to 8 of A-Z 0-9 _ -: the names of the files make writes.\n"
         "name = \"KORVEL\"\n"
         "\n"
         "# Up to 8000 characters, each with a glyph: a-z (capitals drawn the same unless drawn\n"
         "# under [glyphs]), 0-9, '-', '.', ' ', the shipped " +
         extra +
         "\n# and those drawn under [glyphs].\n"
         "scroll_text = \"" +
         text +
         "\"\n"
         "\n"
         "# The screen left behind, relative to this file: .ans (ANSI art) or .txt (plain text,\n"
         "# at most 25 rows of 80 columns, no '$').\n"
         "end_screen = \"end.txt\"\n"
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
         colour(first_star) +
         "  # the nearest star; farther ones dim evenly to black\n"
         "\n"
         "# Characters added or redrawn: 9 rows of 8, '.' background, '#' face, '+' shade.\n"
         "# [glyphs]\n"
         "# \":\" = [\"........\", \"...##...\", \"...##+..\", \"....++..\", \"........\",\n"
         "#        \"...##...\", \"...##+..\", \"....++..\", \"........\"]\n";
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
