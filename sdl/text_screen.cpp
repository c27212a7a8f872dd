#include "sdl/text_screen.h"

#include <zlib.h>

#include "headless/png.h"

namespace sdl_host {

const char* const console_font_paths[] = {
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
    "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
    "/usr/share/consolefonts/default8x16.psf.gz",
    nullptr,
};

namespace {

constexpr uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t psf1_512_glyphs = 0x01;
constexpr uint8_t psf1_unicode_table = 0x02 | 0x04;
constexpr uint16_t psf1_separator = 0xFFFF;
constexpr uint16_t psf1_sequence_start = 0xFFFE;
constexpr std::size_t largest_font_file = 1 << 20;

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // gzread reads files that are not compressed just as well.
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open";
    return false;
  }
  bytes.clear();
  uint8_t buffer[16384];
  while (true) {
    int n = gzread(file, buffer, sizeof buffer);
    if (n < 0 || bytes.size() > largest_font_file) {
      gzclose(file);
      error = path + ": cannot read";
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  gzclose(file);
  return true;
}

uint32_t colour_of(const vpc::Machine& pc, uint8_t colour) {
  const uint8_t* entry = pc.dac + 3 * vpc::text_colour_entry(colour);
  return uint32_t{headless::widen_six_bits(entry[0] & 0x3F)} << 16 |
         uint32_t{headless::widen_six_bits(entry[1] & 0x3F)} << 8 |
         headless::widen_six_bits(entry[2] & 0x3F);
}

}  // namespace

bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, bytes, error)) return false;
  if (bytes.size() < 4 || bytes[0] != psf1_magic[0] || bytes[1] != psf1_magic[1]) {
    error = path + ": not a PSF1 console font";
    return false;
  }
  uint8_t mode = bytes[2];
  uint8_t height = bytes[3];
  std::size_t glyphs = (mode & psf1_512_glyphs) ? 512 : 256;
  if (height != glyph_height) {
    error = path + ": glyphs are 8 x " + std::to_string(height) + ", not 8 x 16";
    return false;
  }
  std::size_t table = 4 + glyphs * glyph_height;
  if (bytes.size() < table) {
    error = path + ": cut short";
    return false;
  }
  auto glyph_rows = [&](std::size_t glyph) { return bytes.data() + 4 + glyph * glyph_height; };
  for (std::size_t c = 0; c < 256; ++c) {
    for (int row = 0; row < glyph_height; ++row) font.rows[c][row] = glyph_rows(c)[row];
  }
  if (!(mode & psf1_unicode_table)) return true;

  // For each glyph in turn: the code points it shows, then sequences of them, up to FFFFh.
  std::size_t at = table;
  for (std::size_t glyph = 0; glyph < glyphs && at + 1 < bytes.size(); ++glyph) {
    bool in_sequence = false;
    while (at + 1 < bytes.size()) {
      uint16_t code = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
      at += 2;
      if (code == psf1_separator) break;
      if (code == psf1_sequence_start) in_sequence = true;
      if (in_sequence || code < 0x20 || code > 0x7E) continue;
      for (int row = 0; row < glyph_height; ++row) font.rows[code][row] = glyph_rows(glyph)[row];
    }
  }
  return true;
}

bool load_any_console_font(ConsoleFont& font, std::string& error) {
  error.clear();
  for (const char* const* path = console_font_paths; *path; ++path) {
    std::string reason;
    if (load_console_font(*path, font, reason)) return true;
    error += (error.empty() ? "" : "; ") + reason;
  }
  return false;
}

void draw_text_screen(const vpc::Machine& pc, const ConsoleFont& font, bool cursor_shown,
                      uint32_t* pixels) {
  uint32_t colours[16];
  for (uint8_t c = 0; c < 16; ++c) colours[c] = colour_of(pc, c);
  for (int row = 0; row < vpc::text_rows; ++row) {
    for (int column = 0; column < vpc::text_columns; ++column) {
      const vpc::TextCell& cell = pc.text[row][column];
      uint32_t ink = colours[cell.attribute & 0x0F];
      uint32_t paper = colours[(cell.attribute >> 4) & 0x07];
      bool cursor = cursor_shown && row == pc.cursor_row && column == pc.cursor_column;
      for (int y = 0; y < glyph_height; ++y) {
        // The BIOS sets the colour text mode's cursor on scan lines 13 and 14 of 16.
        uint8_t bits = cursor && (y == 13 || y == 14) ? 0xFF : font.rows[cell.character][y];
        uint32_t* out = pixels + (row * glyph_height + y) * text_pixels_wide + column * glyph_width;
        for (int x = 0; x < glyph_width; ++x) out[x] = (bits & (0x80 >> x)) ? ink : paper;
      }
    }
  }
}

}  // namespace sdl_host
