#include "content/content_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "content/code_page.h"
#include "content/extra_glyph_art.h"
#include "content/paths.h"
#include "content/quoted.h"
#include "content/toml_text.h"
#include "content/toml_values.h"
#include "core/intro/end_text.h"
#include "core/intro/intro_table.h"
#include "core/music/rad_tune.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "core/scroller/glyph_art.h"
#include "core/scroller/scroller.h"
#include "support/utf8.h"

namespace {

using content::code_point;
using content::counted;
using content::decode_utf8;
using content::named;
using content::named_file_path;
using content::path_extension;
using content::quoted;
using content::type_name;
using content::unknown_key;

constexpr size_t end_screen_rows = 25;
constexpr size_t end_screen_columns = 80;
constexpr int colour_max = 63;

bool drawable(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

bool lower_has_upper(GlyphCharacter c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// The keys the reader knows, at the top and in [colours], for a message to suggest from.
constexpr std::string_view top_level_keys[] = {"name",       "title",   "scroll_text",
                                               "end_screen", "music",   "colours",
                                               "glyphs",     "file_id", "address"};
constexpr std::string_view colour_keys[] = {"background", "face", "shade", "stars"};

// What a file the player refuses is, in words a sysop can act on.
std::string rad_refusal(RadError error) {
  switch (error) {
    case RadError::none:
      break;
    case RadError::too_large:
      return "is larger than 64 KiB, more than any RAD tune";
    case RadError::not_rad:
      return "is not a Reality AdLib Tracker tune (no \"RAD by REALiTY!!\" at its start)";
    case RadError::rad2_tune:
      return "is a RAD version 2 tune; only version 1 tunes play";
    case RadError::unknown_version:
      return "is a RAD tune of a version other than 1";
    case RadError::truncated:
      return "ends before its instruments, order list and patterns do: a truncated RAD tune";
    case RadError::bad_instrument_number:
      return "names an instrument above 31";
    case RadError::empty_order_list:
      return "has an empty order list: nothing to play";
    case RadError::missing_pattern:
      return "plays a pattern above 31 in its order list";
    case RadError::jump_outside_order_list:
      return "jumps to a place past the end of its order list";
    case RadError::order_list_loops:
      return "has an order list of jumps that only lead to jumps";
    case RadError::pattern_outside_file:
      return "has a pattern that starts past the end of the file";
    case RadError::truncated_pattern:
      return "ends inside a pattern: a truncated RAD tune";
    case RadError::bad_line_number:
      return "has a pattern whose lines are not in order";
    case RadError::bad_channel:
      return "has a pattern with a channel past the ninth, or channels out of order";
    case RadError::bad_note:
      return "has a note the tracker cannot enter (13 or 14)";
  }
  return "is not a tune the player knows";
}

// What a file that is no RAD tune is instead, where its first bytes say so plainly: the sound
// files a sysop may well have to hand. Empty where they say nothing known.
std::string_view other_sound_file(std::string_view bytes) {
  auto at = [&](size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
  };
  if (at(0, "MThd")) return "a MIDI file";
  if (at(0, "RIFF") && at(8, "WAVE")) return "a WAV recording";
  if (at(0, "ID3") || at(0, "\xFF\xFB") || at(0, "\xFF\xF3")) return "an MP3 recording";
  if (at(0, "OggS")) return "an Ogg recording";
  if (at(0, "fLaC")) return "a FLAC recording";
  if (at(0, "DBRAWOPL")) return "a DOSBox OPL capture (.dro)";
  if (at(0, "Extended Module: ")) return "a FastTracker module (.xm)";
  if (at(44, "SCRM")) return "a Scream Tracker module (.s3m)";
  if (at(0, "IMPM")) return "an Impulse Tracker module (.it)";
  if (at(1080, "M.K.")) return "a ProTracker module (.mod)";
  if (at(0, "PK\x03\x04")) return "a ZIP archive";
  return {};
}

// Reads a parsed file into a ContentFile. A fault is kept as the first message and every step stops
// at it, so that the reader needs no exceptions (the page's C++ library has none).
class Reader : public content::TomlValues {
 public:
  Reader(const std::string& path, const FileLoader& load, const ExtraGlyphs& extra)
      : TomlValues(path), load_(load), extra_(extra) {}

  bool read(const toml::table& root, ContentFile& content) {
    // Glyphs first: the scroll text is checked against them, wherever the table stands.
    if (const toml::node* glyphs = root.get("glyphs")) {
      if (!read_glyphs(*glyphs, content)) return false;
    }
    for (const auto& [key, node] : root) {
      bool ok = true;
      if (key == "name") {
        ok = name(node, content.name);
      } else if (key == "scroll_text") {
        ok = scroll_text(node, content);
      } else if (key == "end_screen") {
        ok = end_screen(node, content.end_screen.emplace());
      } else if (key == "music") {
        ok = music(node, content.music.emplace());
      } else if (key == "colours") {
        ok = read_colours(node, content);
      } else if (key == "title") {
        ok = cp437_text(node, "title", 1, longest_title, content.title.emplace());
      } else if (key == "address") {
        ok = cp437_text(node, "address", 1, file_id_columns, content.address.emplace());
      } else if (key == "file_id") {
        ok = read_file_id(node, content);
      } else if (key != "glyphs") {
        ok = fail(key.source(), unknown_key(key.str(), top_level_keys));
      }
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool name(const toml::node& node, std::string& out) {
    const std::string* value = string_value(node, "name");
    if (!value) return false;
    bool ok = !value->empty() && value->size() <= 8;
    for (char c : *value) {
      ok &= (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    if (!ok)
      return fail(node.source(), "name: " + quoted(*value) + " is not 1 to 8 of A-Z 0-9 _ -");
    out = *value;
    return true;
  }

  // A line of text in code page 437, as DOS and BBS software show it: least to most characters.
  bool cp437_text(const toml::node& node, const std::string& key, size_t least, size_t most,
                  std::string& out) {
    const std::string* value = string_value(node, key);
    if (!value) return false;
    std::u32string text = decode_utf8(*value);
    if (text.size() < least || text.size() > most) {
      return fail(node.source(), key + ": " + counted(text.size(), "character") + ", not " +
                                     std::to_string(least) + " to " + std::to_string(most));
    }
    out.clear();
    for (char32_t c : text) {
      std::optional<unsigned char> code = content::code_page_437_code(c);
      if (!code) {
        return fail(node.source(), key + ": " + named(c) + " is not a character of code page 437");
      }
      out += char(*code);
    }
    return true;
  }

  bool read_file_id(const toml::node& node, ContentFile& content) {
    const toml::table* file_id = table(node, "file_id");
    if (!file_id) return false;
    for (const auto& [key, value] : *file_id) {
      if (key != "lines") return fail(key.source(), "file_id: unknown key " + quoted(key.str()));
      const toml::array* array = value.as_array();
      const std::string shape = "not 1 to " + std::to_string(file_id_lines) + " lines of at most " +
                                std::to_string(file_id_columns) + " characters";
      if (!array || array->empty() || array->size() > file_id_lines) {
        std::string was = array ? counted(array->size(), "line") : std::string(type_name(value));
        return fail(value.source(), "file_id.lines: " + was + ", " + shape);
      }
      std::vector<std::string>& lines = content.file_id.emplace();
      for (size_t i = 0; i < array->size(); ++i) {
        if (!cp437_text(*array->get(i), "file_id.lines line " + std::to_string(i + 1), 0,
                        file_id_columns, lines.emplace_back())) {
          return false;
        }
      }
    }
    return true;
  }

  bool has_glyph(const ContentFile& content, GlyphCharacter c) const {
    if (content.glyphs.count(c) || extra_.count(c)) return true;
    for (const GlyphArt& glyph : glyph_art) {
      if (GlyphCharacter(glyph.character) == c) return true;
    }
    return false;
  }

  bool scroll_text(const toml::node& node, ContentFile& content) {
    const std::string* value = string_value(node, "scroll_text");
    if (!value) return false;
    std::u32string text = decode_utf8(*value);
    if (text.empty() || text.size() > longest_scroll_text) {
      return fail(node.source(), "scroll_text: " + counted(text.size(), "character") +
                                     ", not 1 to " + std::to_string(longest_scroll_text));
    }
    std::string bytes;
    for (char32_t c : text) {
      if (!drawable(c)) {
        return fail(node.source(), "scroll_text: " + named(c) + " cannot be drawn by the scroller");
      }
      GlyphCharacter g = glyph_character(content, GlyphCharacter(c));
      if (!has_glyph(content, g)) {
        return fail(node.source(),
                    "scroll_text: " + named(c) + " has no glyph; draw one under [glyphs]");
      }
      bytes += char(c);
    }
    content.scroll_text = bytes;
    return true;
  }

  bool end_screen(const toml::node& node, EndScreen& screen) {
    const std::string* value = string_value(node, "end_screen");
    if (!value) return false;
    std::string extension = path_extension(*value);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".ans") {
      screen.kind = EndScreenKind::ansi_art;
    } else if (extension == ".txt") {
      screen.kind = EndScreenKind::plain_text;
    } else {
      return fail(node.source(), "end_screen: " + quoted(*value) +
                                     " is neither .ans (ANSI art) nor .txt (plain text)");
    }
    if (!named_file(node, "end_screen", *value, screen.path, screen.bytes)) return false;
    screen.where = where(node.source());
    return screen.kind != EndScreenKind::plain_text || check_text(node, screen);
  }

  // A tune the player can play, or one line on what the file is instead.
  bool music(const toml::node& node, MusicFile& tune) {
    const std::string* value = string_value(node, "music");
    if (!value) return false;
    if (!named_file(node, "music", *value, tune.path, tune.bytes)) return false;
    const std::string what = "music: " + quoted(tune.path) + " ";
    if (tune.bytes.size() > most_music_bytes) {
      return fail(node.source(), what + "is larger than 64 KiB, more than any RAD tune");
    }
    if (tune.bytes.empty()) return fail(node.source(), what + "is empty");
    RadTune read;
    const RadError error = rad_read_tune(reinterpret_cast<const uint8_t*>(tune.bytes.data()),
                                         static_cast<uint32_t>(tune.bytes.size()), read);
    const std::string_view other = other_sound_file(tune.bytes);
    if (error == RadError::not_rad && !other.empty()) {
      return fail(node.source(), what + "is " + std::string(other) +
                                     ", not a Reality AdLib Tracker tune (RAD version 1)");
    }
    if (error != RadError::none) return fail(node.source(), what + rad_refusal(error));
    return true;
  }

  // The file a key names, read by its path beside the content file: every key that names a file
  // comes here, so that none reads what the content file's directory does not hold.
  bool named_file(const toml::node& node, const std::string& key, const std::string& value,
                  std::string& path, std::string& bytes) {
    std::string why;
    if (!named_file_path(content_path(), value, path, why)) {
      return fail(node.source(), key + ": " + quoted(value) + " " + why);
    }
    if (!load_(path, bytes, why)) {
      return fail(node.source(), key + ": cannot read " + quoted(path) + ": " + why);
    }
    return true;
  }

  // DOS prints the text up to its first '$', a byte to a column, so the screen holds it as written
  // only if it fits and has no '$'; a control character would move the cursor on its own.
  bool check_text(const toml::node& node, const EndScreen& screen) {
    size_t row = 0;
    for (std::string_view line : plain_text_rows(screen.bytes)) {
      ++row;
      std::string at = "end_screen: " + quoted(screen.path) + " row " + std::to_string(row);
      if (row > end_screen_rows) {
        return fail(node.source(), "end_screen: " + quoted(screen.path) + " has more than " +
                                       std::to_string(end_screen_rows) + " rows");
      }
      if (line.size() > end_screen_columns) {
        return fail(node.source(), at + " has " + std::to_string(line.size()) +
                                       " columns, more than " + std::to_string(end_screen_columns));
      }
      for (char c : line) {
        if (c == '$') return fail(node.source(), at + " has a '$', at which DOS stops printing");
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          return fail(node.source(), at + " has the control character " + code_point(char32_t(c)));
        }
      }
    }
    return true;
  }

  bool read_colours(const toml::node& node, ContentFile& content) {
    const toml::table* colours = table(node, "colours");
    if (!colours) return false;
    for (const auto& [key, value] : *colours) {
      std::optional<Colour>* colour = key == "background" ? &content.background
                                      : key == "face"     ? &content.face
                                      : key == "shade"    ? &content.shade
                                      : key == "stars"    ? &content.stars
                                                          : nullptr;
      if (!colour) return fail(key.source(), "colours: " + unknown_key(key.str(), colour_keys));
      std::string name = "colours." + std::string(key.str());
      const toml::array* array = value.as_array();
      if (!array || array->size() != 3) {
        std::string was = array ? counted(array->size(), "value") : std::string(type_name(value));
        return fail(value.source(), name + ": " + was + ", not 3 integers 0 to 63");
      }
      Colour c;
      for (size_t i = 0; i < 3; ++i) {
        const toml::node& component = *array->get(i);
        const toml::value<int64_t>* n = component.as_integer();
        if (!n) {
          return fail(component.source(),
                      name + ": " + std::string(type_name(component)) + ", not an integer 0 to 63");
        }
        if (n->get() > colour_max) {
          return fail(component.source(),
                      name + ": " + std::to_string(n->get()) +
                          " is over 63: the VGA's levels are six bits, 0 to 63, so an eight-bit "
                          "value is a quarter (255 is 63)");
        }
        if (n->get() < 0) {
          return fail(component.source(),
                      name + ": " + std::to_string(n->get()) + " is not 0 to 63");
        }
        c[i] = uint8_t(n->get());
      }
      *colour = c;
    }
    return true;
  }

  bool read_glyphs(const toml::node& node, ContentFile& content) {
    const toml::table* glyphs = table(node, "glyphs");
    if (!glyphs) return false;
    for (const auto& [key, value] : *glyphs) {
      std::u32string character = decode_utf8(key.str());
      std::string name = "glyphs." + quoted(key.str());
      if (character.size() != 1) {
        return fail(key.source(), name + ": a glyph's key is one character");
      }
      if (!drawable(character[0])) {
        return fail(key.source(),
                    "glyphs: " + named(character[0]) + " cannot be drawn by the scroller");
      }
      const toml::array* array = value.as_array();
      if (!array || array->size() != 9) {
        std::string was = array ? counted(array->size(), "row") : std::string(type_name(value));
        return fail(value.source(), name + ": " + was + ", not 9 rows of 8 of '.', '#' and '+'");
      }
      GlyphRows rows;
      for (size_t i = 0; i < 9; ++i) {
        const toml::node& row = *array->get(i);
        std::string at = name + " row " + std::to_string(i + 1);
        const toml::value<std::string>* s = row.as_string();
        if (!s) {
          return fail(row.source(), at + ": " + std::string(type_name(row)) + ", not a string");
        }
        std::u32string pixels = decode_utf8(s->get());
        for (char32_t p : pixels) {
          if (p != '.' && p != '#' && p != '+') {
            return fail(row.source(), at + ": " + named(p) + " is none of '.', '#' and '+'");
          }
        }
        if (pixels.size() != 8) {
          return fail(row.source(), at + ": " + counted(pixels.size(), "column") + ", not 8");
        }
        rows[i] = s->get();
      }
      content.glyphs[GlyphCharacter(character[0])] = rows;
    }
    return true;
  }

  const FileLoader& load_;
  const ExtraGlyphs& extra_;
};

}  // namespace

namespace {

// The text's first fault as TOML, "" when toml++ parsed it into parsed: found by the pre-check
// of what Debian's toml++ cannot be given safely, else by toml++ itself.
std::string toml_fault(const std::string& path, std::string_view text, toml::parse_result& parsed) {
  if (text.size() > most_content_file_bytes) return path + ": " + too_large_content_file;
  content::TextFault fault;
  if (!content::check_toml_text(text, fault)) {
    return path + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " +
           fault.what;
  }
  parsed = toml::parse(text, std::string_view(path));
  if (parsed) return "";
  const toml::source_region& at = parsed.error().source();
  std::string where = at.begin.line == 0 ? path + ": "
                                         : path + ":" + std::to_string(at.begin.line) + ":" +
                                               std::to_string(at.begin.column) + ": ";
  return where + std::string(parsed.error().description());
}

// An end screen given where the content file goes (make end.ans): said so, rather than the
// first thing in it that is no TOML.
std::string end_screen_given(const std::string& path) {
  std::string extension = path_extension(path);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* kind = extension == ".ans"   ? "ANSI art"
                     : extension == ".txt" ? "a plain-text screen"
                                           : nullptr;
  if (!kind) return "";
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return path + ": " + kind + ", not a content file; name it in one: end_screen = " + quoted(name);
}

}  // namespace

bool read_content_text(const std::string& path, std::string_view text, const FileLoader& load,
                       const ExtraGlyphs& extra_glyphs, ContentFile& out, std::string& error) {
  toml::parse_result parsed;
  std::string fault = toml_fault(path, text, parsed);
  if (!fault.empty()) {
    std::string given = end_screen_given(path);
    error = given.empty() ? fault : given;
    return false;
  }
  Reader reader(path, load, extra_glyphs);
  ContentFile content;
  if (!reader.read(parsed.table(), content)) {
    error = reader.error();
    return false;
  }
  out = std::move(content);
  return true;
}

std::vector<std::string_view> plain_text_rows(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string_view> rows;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view row = text.substr(start, end - start);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

GlyphCharacter glyph_character(const ContentFile& content, GlyphCharacter character) {
  if (lower_has_upper(character) && !content.glyphs.count(character)) {
    return GlyphCharacter(character + 0x20);
  }
  return character;
}
