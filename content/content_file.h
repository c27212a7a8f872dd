#pragma once

// A board's own intro, read from one TOML file. Every key may be left out, and what is left out
// stays the faithful intro's own; the reader either fills a whole ContentFile or says what is
// wrong.
//
// Three steps, three names: a ContentFile is what the file says; content::build_tables makes it
// into content::BuiltTables, the bytes the intro shows; the core's IntroTable (intro_table) points
// at those.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/palette/palette.h"

// Characters are single bytes, as the scroller indexes its font by byte: printable ASCII and the
// printable half of Latin-1 (U+00A0 to U+00FF), stored as that one byte.
using GlyphCharacter = unsigned char;

// 9 rows of 8 of '.' (background), '#' (face) and '+' (shade), as in core/scroller/glyph_art.h.
using GlyphRows = std::array<std::string, 9>;

// Characters that have a glyph beyond the faithful font's, which the caller ships itself.
using ExtraGlyphs = std::set<GlyphCharacter>;

// Red, green, blue, six bits each.
using Colour = std::array<uint8_t, 3>;

enum class EndScreenKind { ansi_art, plain_text };

struct EndScreen {
  EndScreenKind kind = EndScreenKind::plain_text;
  std::string path;        // resolved against the content file's directory
  std::string bytes;       // .txt: checked here; .ans: for the ANSI interpreter to check
  std::string where = "";  // "file:line:column: " of the key, for faults found in bytes later
};

// A board's tune: a Reality AdLib Tracker file, version 1, checked by the player's own reader.
struct MusicFile {
  std::string path;  // resolved against the content file's directory
  std::string bytes;
};

// The largest tune, and what a larger one is told.
inline constexpr size_t most_music_bytes = 65536;

// The most characters of a board's title, its address, and a FILE_ID.DIZ's lines.
inline constexpr size_t longest_title = 40;
inline constexpr size_t file_id_columns = 45;
inline constexpr size_t file_id_lines = 10;

struct ContentFile {
  std::string name = "KORVEL";
  // Code page 437, one byte a character, none below 20h or 7Fh.
  std::optional<std::string> title;    // the window's, the page's, the recordings', the DIZ's
  std::optional<std::string> address;  // where to call the board, for the DIZ
  std::optional<std::vector<std::string>> file_id;  // the board's own FILE_ID.DIZ lines
  std::optional<std::string> scroll_text;           // one byte per character, see GlyphCharacter
  std::optional<EndScreen> end_screen;
  std::optional<MusicFile> music;    // none: the faithful intro's silence
  std::optional<Colour> background;  // palette entry 0
  std::optional<Colour> face;        // 2
  std::optional<Colour> shade;       // 3
  std::optional<Colour> stars;       // the brightest star, entry 6; the ramp follows from it
  std::map<GlyphCharacter, GlyphRows> glyphs;
};

// The content file and its end screen are refused when larger than this, for this reason.
inline constexpr size_t most_content_file_bytes = 1 << 20;
inline constexpr const char* too_large_content_file = "larger than 1 MiB";

// Reads the content file at path. On error returns false, leaves out untouched and sets error to
// one line: "file:line:column: what", the position where the parser knows one.
bool read_content_file(const std::string& path, const ExtraGlyphs& extra_glyphs, ContentFile& out,
                       std::string& error);

// The file an end_screen or music key names, by its path (the content file's directory joined to
// the key): its bytes, or false with the reason ("No such file or directory").
using FileLoader =
    std::function<bool(const std::string& path, std::string& bytes, std::string& why)>;

// The same from a content file's text, named path in messages, its end screen read by load: for
// a caller whose files are not on a disk.
bool read_content_text(const std::string& path, std::string_view text, const FileLoader& load,
                       const ExtraGlyphs& extra_glyphs, ContentFile& out, std::string& error);

// A plain-text end screen's rows: lines ended by LF or CR LF, the last line's ending optional.
std::vector<std::string_view> plain_text_rows(std::string_view text);

// The glyph that draws character: its own under [glyphs], else an upper-case letter's lower-case
// one. Returns the character whose glyph to use; the caller looks it up in its fonts.
GlyphCharacter glyph_character(const ContentFile& content, GlyphCharacter character);
