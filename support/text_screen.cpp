#include "support/text_screen.h"

#include <algorithm>

#include "support/utf8.h"

namespace support {
namespace {

constexpr uint32_t psf2_magic = 0x864ab572;
constexpr uint32_t psf2_header_bytes = 32;
// More glyphs than any console font has, so that the glyphs' size cannot wrap.
constexpr uint32_t most_psf2_glyphs = 65536;

// What code page 437, the VGA's character set, shows for codes 0 to 31 and 127 to 255.
constexpr char32_t low_characters[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t high_characters[] =
    U"⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
static_assert(sizeof low_characters / sizeof(char32_t) == 32 + 1);
static_assert(sizeof high_characters / sizeof(char32_t) == 129 + 1);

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

// For each glyph in turn: the characters it shows, then sequences of them (which say nothing
// about a single character), up to the glyph's terminator.
std::vector<Mapping> unicode_table(const std::vector<uint8_t>& data, std::size_t at,
                                   uint32_t glyph_count, bool psf2) {
  std::vector<Mapping> mappings;
  for (uint32_t glyph = 0; glyph < glyph_count && at < data.size(); ++glyph) {
    bool in_sequence = false;
    while (at < data.size()) {
      char32_t character;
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
        character = length == 1 ? lead : lead & (0x7f >> length);
        for (int i = 1; i < length && at + i < data.size(); ++i) {
          character = (character << 6) | (data[at + i] & 0x3f);
        }
        at += length;
      } else {
        if (at + 2 > data.size()) break;
        character = little_endian(data.data() + at, 2);
        at += 2;
        if (character == 0xffff) break;
        if (character == 0xfffe) {
          in_sequence = true;
          continue;
        }
      }
      if (!in_sequence) mappings.push_back({character, glyph});
    }
  }
  return mappings;
}

}  // namespace

ConsoleFont::ConsoleFont() : glyphs(256 * glyph_height) {
  for (uint32_t code = 0; code < 256; ++code) {
    glyph_of[code] = code;
    own[code] = true;
  }
}

bool read_console_font(const std::string& path, const std::vector<uint8_t>& data, ConsoleFont& font,
                       std::string& error) {
  uint32_t glyph_count = 0;
  uint32_t glyph_bytes = 0;
  uint32_t width = glyph_width;
  uint32_t height = 0;
  std::size_t start = 0;
  bool has_table = false;
  bool psf2 = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    glyph_count = (data[2] & 0x01) ? 512 : 256;
    has_table = (data[2] & 0x06) != 0;
    glyph_bytes = data[3];
    height = glyph_bytes;
    start = 4;
  } else if (data.size() >= psf2_header_bytes && little_endian(data.data(), 4) == psf2_magic) {
    psf2 = true;
    start = little_endian(data.data() + 8, 4);
    has_table = (little_endian(data.data() + 12, 4) & 1) != 0;
    glyph_count = little_endian(data.data() + 16, 4);
    glyph_bytes = little_endian(data.data() + 20, 4);
    height = little_endian(data.data() + 24, 4);
    width = little_endian(data.data() + 28, 4);
    if (start < psf2_header_bytes || start > data.size()) {
      error = path + ": a PSF2 header of " + std::to_string(start) + " bytes";
      return false;
    }
    if (glyph_count > most_psf2_glyphs) {
      error = path + ": " + std::to_string(glyph_count) + " glyphs, more than a console font has";
      return false;
    }
  } else {
    error = path + ": not a PSF1 or PSF2 console font";
    return false;
  }
  if (height != glyph_height || width != glyph_width) {
    error = path + ": glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
            ", not 8 x 16";
    return false;
  }
  if (glyph_bytes != glyph_height) {
    error = path + ": glyphs of " + std::to_string(glyph_bytes) + " bytes, not 16 for 8 x 16";
    return false;
  }
  const std::size_t table = start + std::size_t{glyph_count} * glyph_bytes;
  if (data.size() < table) {
    error = path + ": cut short";
    return false;
  }
  if (glyph_count < 256) {
    error = path + ": fewer than 256 glyphs";
    return false;
  }
  font.glyphs.assign(data.begin() + start, data.begin() + table);
  for (uint32_t code = 0; code < 256; ++code) {
    font.glyph_of[code] = code;
    font.own[code] = true;
  }
  if (has_table) {
    const std::vector<Mapping> mappings = unicode_table(data, table, glyph_count, psf2);
    for (uint32_t code = 0; code < 256; ++code) {
      const char32_t character = code_page_437(static_cast<uint8_t>(code));
      font.own[code] = false;
      for (const Mapping& mapping : mappings) {
        if (mapping.character == character) {
          font.glyph_of[code] = mapping.glyph;
          font.own[code] = true;
          break;
        }
      }
    }
    for (uint32_t code = 0; code < 256; ++code) {
      for (uint32_t other = 0; other < code; ++other) {
        if (font.own[code] && font.glyph_of[other] == font.glyph_of[code]) {
          font.own[code] = font.own[other] = false;
        }
      }
    }
  }
  // Code 0 and the space are blank whatever the font puts there.
  font.glyph_of[0] = font.glyph_of[static_cast<uint8_t>(' ')];
  font.own[0] = font.own[static_cast<uint8_t>(' ')] = true;
  return true;
}

void take_missing_glyphs(ConsoleFont& font, const ConsoleFont& other) {
  for (uint32_t code = 0; code < 256; ++code) {
    if (font.own[code] || !other.own[code]) continue;
    font.glyph_of[code] = static_cast<uint32_t>(font.glyphs.size() / glyph_height);
    font.glyphs.insert(font.glyphs.end(), other.rows(static_cast<uint8_t>(code)),
                       other.rows(static_cast<uint8_t>(code)) + glyph_height);
    font.own[code] = true;
  }
}

bool load_first_console_font(std::size_t count, const ConsoleFontLoader& load, ConsoleFont& font,
                             std::string& error) {
  for (std::size_t first = 0; first < count; ++first) {
    std::string reason;
    if (!load(first, font, reason)) {
      error += (error.empty() ? "" : "; ") + reason;
      continue;
    }
    for (std::size_t later = first + 1;
         later < count && !std::all_of(font.own, font.own + 256, [](bool own) { return own; });
         ++later) {
      ConsoleFont other;
      std::string ignored;
      if (load(later, other, ignored)) take_missing_glyphs(font, other);
    }
    return true;
  }
  return false;
}

char32_t code_page_437(uint8_t code) {
  if (code < 32) return low_characters[code];
  if (code < 127) return code;
  return high_characters[code - 127];
}

bool code_page_437_code(char32_t c, uint8_t& code) {
  for (unsigned candidate = 1; candidate < 256; ++candidate) {
    if (code_page_437(static_cast<uint8_t>(candidate)) == c) {
      code = static_cast<uint8_t>(candidate);
      return true;
    }
  }
  return false;
}

std::string screen_as_text(const vpc::Machine& pc) {
  std::string text;
  for_each_shown_row(
      pc, [](const vpc::TextCell& cell) { return blank_character(cell.character); },
      [&](uint32_t row, uint32_t length) {
        for (uint32_t column = 0; column < length; ++column) {
          const uint8_t code = pc.text[row][column].character;
          append_utf8(code == 0 ? U' ' : code_page_437(code), text);
        }
        text += '\n';
      });
  return text;
}

void draw_text_screen(const vpc::Machine& pc, const ConsoleFont& font, bool cursor_visible,
                      uint8_t* out, bool blinking_visible) {
  for (uint32_t row = 0; row < vpc::text_rows; ++row) {
    for (uint32_t column = 0; column < vpc::text_columns; ++column) {
      const vpc::TextCell& cell = pc.text[row][column];
      const uint8_t foreground = vpc::text_colour_entry(cell.attribute & 0x0f);
      const uint8_t background_bits = pc.blink_enabled ? 0x07 : 0x0f;
      const uint8_t background = vpc::text_colour_entry((cell.attribute >> 4) & background_bits);
      const bool hidden = pc.blink_enabled && (cell.attribute & 0x80) && !blinking_visible;
      const uint8_t* glyph = font.rows(hidden ? ' ' : cell.character);
      const bool cursor = cursor_visible && row == pc.cursor_row && column == pc.cursor_column;
      for (uint32_t line = 0; line < glyph_height; ++line) {
        const uint8_t bits = cursor && (line == 13 || line == 14) ? 0xff : glyph[line];
        uint8_t* pixel = out + (row * glyph_height + line) * pixels_wide + column * glyph_width;
        for (uint32_t x = 0; x < glyph_width; ++x) {
          pixel[x] = (bits & (0x80 >> x)) ? foreground : background;
        }
      }
    }
  }
}

}  // namespace support
