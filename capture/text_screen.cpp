#include "capture/text_screen.h"

#include <zlib.h>

#include <cstring>

namespace capture {
namespace {

// What code page 437, the VGA's character set, shows for codes 0 to 31 and 127 to 255.
constexpr char32_t low_characters[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t high_characters[] =
    U"⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
static_assert(sizeof low_characters / sizeof(char32_t) == 32 + 1);
static_assert(sizeof high_characters / sizeof(char32_t) == 129 + 1);

char32_t code_page_437(uint8_t code) {
  if (code < 32) return low_characters[code];
  if (code < 127) return code;
  return high_characters[code - 127];
}

bool read_all(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open the text-mode font " + path +
            " (Debian package console-setup-linux, or set KORVEL_TEXT_FONT to a PSF font)";
    return false;
  }
  uint8_t chunk[16384];
  int count;
  while ((count = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + count);
  gzclose(file);
  if (count < 0) {
    error = "cannot read the text-mode font " + path;
    return false;
  }
  return true;
}

uint32_t little_endian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// One entry of the font's Unicode table: this glyph shows this character.
struct Mapping {
  char32_t character;
  uint32_t glyph;
};

}  // namespace

bool load_text_font(const std::string& path, TextFont& font, std::string& error) {
  std::vector<uint8_t> data;
  if (!read_all(path, data, error)) return false;
  const std::string bad = "the text-mode font " + path + " is not an 8 x 16 PSF font";
  uint32_t glyph_count = 0;
  uint32_t glyph_bytes = 0;
  std::size_t start = 0;
  bool has_table = false;
  bool psf2 = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    glyph_count = (data[2] & 1) ? 512 : 256;
    glyph_bytes = data[3];
    has_table = (data[2] & 6) != 0;
    start = 4;
    if (glyph_bytes != glyph_height) {
      error = bad;
      return false;
    }
  } else if (data.size() >= 32 && little_endian(data.data(), 4) == 0x864ab572) {
    psf2 = true;
    start = little_endian(data.data() + 8, 4);
    has_table = (little_endian(data.data() + 12, 4) & 1) != 0;
    glyph_count = little_endian(data.data() + 16, 4);
    glyph_bytes = little_endian(data.data() + 20, 4);
    if (little_endian(data.data() + 24, 4) != glyph_height ||
        little_endian(data.data() + 28, 4) != glyph_width || glyph_bytes != glyph_height) {
      error = bad;
      return false;
    }
  } else {
    error = bad;
    return false;
  }
  const std::size_t table = start + std::size_t{glyph_count} * glyph_bytes;
  if (glyph_count == 0 || data.size() < table) {
    error = bad;
    return false;
  }
  font.glyphs.assign(data.begin() + start, data.begin() + table);

  std::vector<Mapping> mappings;
  if (has_table) {
    std::size_t at = table;
    for (uint32_t glyph = 0; glyph < glyph_count && at < data.size(); ++glyph) {
      bool in_sequence = false;
      while (at < data.size()) {
        if (psf2) {
          uint8_t lead = data[at];
          if (lead == 0xff) {
            ++at;
            break;
          }
          if (lead == 0xfe) {
            in_sequence = true;
            ++at;
            continue;
          }
          int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
          char32_t character = length == 1 ? lead : lead & (0x7f >> length);
          for (int i = 1; i < length && at + i < data.size(); ++i) {
            character = (character << 6) | (data[at + i] & 0x3f);
          }
          at += length;
          if (!in_sequence) mappings.push_back({character, glyph});
        } else {
          if (at + 2 > data.size()) break;
          uint32_t value = little_endian(data.data() + at, 2);
          at += 2;
          if (value == 0xffff) break;
          if (value == 0xfffe) {
            in_sequence = true;
            continue;
          }
          if (!in_sequence) mappings.push_back({value, glyph});
        }
      }
    }
  }
  auto glyph_for = [&](char32_t character, uint32_t otherwise) {
    if (!has_table) return character < glyph_count ? static_cast<uint32_t>(character) : otherwise;
    for (const Mapping& mapping : mappings) {
      if (mapping.character == character) return mapping.glyph;
    }
    return otherwise;
  };
  const uint32_t question_mark = glyph_for(U'?', 0);
  for (int code = 0; code < 256; ++code) {
    font.glyph_of[code] = glyph_for(code_page_437(static_cast<uint8_t>(code)), question_mark);
  }
  // Code 0 and the space are blank whatever the font puts there.
  font.glyph_of[0] = font.glyph_of[' '];
  return true;
}

void draw_text_screen(const TextFont& font,
                      const vpc::TextCell (&cells)[vpc::text_rows][vpc::text_columns],
                      uint8_t cursor_row, uint8_t cursor_column, bool cursor_visible,
                      uint8_t* out) {
  constexpr uint32_t width = vpc::text_columns * glyph_width;
  for (uint32_t row = 0; row < vpc::text_rows; ++row) {
    for (uint32_t column = 0; column < vpc::text_columns; ++column) {
      const vpc::TextCell& cell = cells[row][column];
      // Attribute bits 0-3 foreground, 4-6 background; bit 7 blinks the character, left out.
      const uint8_t foreground = vpc::text_colour_entry(cell.attribute & 0x0f);
      const uint8_t background = vpc::text_colour_entry((cell.attribute >> 4) & 0x07);
      const uint8_t* glyph =
          font.glyphs.data() + std::size_t{font.glyph_of[cell.character]} * glyph_height;
      const bool cursor = cursor_visible && row == cursor_row && column == cursor_column;
      for (uint32_t line = 0; line < glyph_height; ++line) {
        uint8_t bits = glyph[line];
        if (cursor && (line == 13 || line == 14)) bits = 0xff;
        uint8_t* pixel = out + (row * glyph_height + line) * width + column * glyph_width;
        for (uint32_t x = 0; x < glyph_width; ++x) {
          pixel[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
      }
    }
  }
}

}  // namespace capture
