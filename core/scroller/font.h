#pragma once

// The scroller's font: 39 glyphs of 8 x 9 pixels side by side in one 320 x 9 strip, and the
// characters they draw. An image row is as long as a screen row, so stepping 320 bytes leads to the
// next row in both.

#include <cstdint>

#include "core/platform/vga.h"

constexpr uint16_t font_width = screen_width;
constexpr uint16_t font_height = 9;
constexpr uint16_t glyph_width = 8;
constexpr uint16_t glyph_count = 39;

// Palette indices of the font's pixels.
constexpr uint8_t font_background = 0;
constexpr uint8_t font_face = 2;
constexpr uint8_t font_shade = 3;

// Glyph i draws charset[i]. Letters are named in lower case and drawn as capitals. No terminator.
extern const char charset[glyph_count];

// Row after row; glyph i is columns 8i to 8i + 7. Columns 312 to 319 belong to no glyph.
struct FontImage {
  uint8_t pixels[font_width * font_height];
  constexpr uint8_t operator[](uint16_t offset) const { return pixels[offset]; }
};
extern const FontImage font_image;
