// korvel-icon SIZE FILE: the desktop icon, "KB" in the scroller's own font and start colours,
// centred on black, SIZE x SIZE pixels, as an indexed PNG. Each font pixel becomes a square block
// of whole pixels, so the letters stay as sharp as on the VGA at every size.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "support/png.h"

namespace {

constexpr char icon_text[] = "kb";
constexpr uint32_t min_size = 16;
constexpr uint32_t max_size = 1024;

int glyph_of(char character) {
  for (uint16_t glyph = 0; glyph < glyph_count; ++glyph) {
    if (charset[glyph] == character) return glyph;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long asked = argc == 3 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || asked < min_size || asked > max_size) {
    std::fprintf(stderr, "usage: korvel-icon SIZE FILE (SIZE from %u to %u pixels)\n", min_size,
                 max_size);
    return 2;
  }
  const uint32_t size = static_cast<uint32_t>(asked);
  const uint32_t letters = sizeof icon_text - 1;

  // A letter's column 7 is blank: between two letters it is the gap, after the last one it is
  // left over for the margin, so the text takes one glyph width per letter less that column.
  const uint32_t scale = size / (letters * glyph_width);
  const uint32_t text_width = (letters * glyph_width - 1) * scale;
  const uint32_t text_height = font_height * scale;
  const uint32_t left = (size - text_width) / 2;
  const uint32_t top = (size - text_height) / 2;

  std::vector<uint8_t> indices(std::size_t{size} * size, font_background);
  for (uint32_t letter = 0; letter < letters; ++letter) {
    const int glyph = glyph_of(icon_text[letter]);
    if (glyph < 0) {
      std::fprintf(stderr, "korvel-icon: '%c' is not in the font\n", icon_text[letter]);
      return 1;
    }
    for (uint32_t y = 0; y < text_height; ++y) {
      for (uint32_t x = 0; x < glyph_width * scale; ++x) {
        const uint32_t column = letter * glyph_width * scale + x;
        if (column >= text_width) break;
        indices[std::size_t{top + y} * size + left + column] =
            font_image[(y / scale) * font_width + glyph * glyph_width + x / scale];
      }
    }
  }

  // The DAC as the intro's start-up leaves entries 0 to 22; the rest are never drawn here.
  uint8_t dac[dac_components] = {};
  std::memcpy(dac, start_palette, sizeof start_palette);

  std::string error;
  if (!support::write_indexed_png(argv[2], size, size, indices.data(), dac, error)) {
    std::fprintf(stderr, "korvel-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
