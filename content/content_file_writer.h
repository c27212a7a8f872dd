#pragma once

// A content file written from its keys, for an editor that keeps them as fields: the text it
// writes is the file the reader then checks, so an editor's content is refused exactly as the
// same file given to korvel-intro.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/content_file.h"

// A content file's keys as an editor holds them, not yet checked: every text as typed (UTF-8),
// which may be anything, as the reader is what refuses it.
struct ContentKeys {
  std::string name = "KORVEL";
  std::optional<std::string> title;
  std::optional<std::string> scroll_text;
  std::optional<std::string> end_screen;  // the key's value, relative to the content file
  std::optional<std::string> music;       // the key's value, relative to the content file
  std::optional<Colour> background, face, shade, stars;
  std::vector<std::pair<std::string, std::vector<std::string>>> glyphs;  // character, its rows
  std::optional<std::string> address;
  std::optional<std::vector<std::string>> file_id;  // [file_id] lines
};

// The keys of content: its characters (single bytes, see GlyphCharacter; code page 437 for the
// title, address and file_id) as UTF-8, its end screen's and its tune's paths as the keys, which
// they are when the files were read as names without a directory.
ContentKeys content_keys(const ContentFile& content);

// The file that says keys, in the order name, title, scroll_text, end_screen, music, address,
// [colours], [glyphs], [file_id], each key left out when it is. Every string is a TOML basic string
// with '"', '\' and every control character escaped, so that no text can end its string, add a
// line or add a key.
std::string content_toml(const ContentKeys& keys);

inline std::string content_file_toml(const ContentFile& content) {
  return content_toml(content_keys(content));
}

// The faithful intro as a commented content file, which read back gives its own values, and its
// end screen as plain text, which that file names as end.txt.
std::string faithful_content_toml();
std::string faithful_end_screen_text();
