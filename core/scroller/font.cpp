#include "core/scroller/font.h"

#include "core/scroller/glyph_art.h"

constexpr char charset[glyph_count] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                       'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't',
                                       'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3',
                                       '4', '5', '6', '7', '8', '9', '-', '.', ' '};

// Never defined: reaching it while building the image at compile time stops the build.
void malformed_glyph_art(const char* why);

namespace {

constexpr uint8_t pixel_value(char art) {
  return art == '#' ? font_face : art == '+' ? font_shade : font_background;
}

// The glyph art becomes the image strip at compile time; a malformed glyph stops the build.
constexpr FontImage build_font_image() {
  FontImage image{};
  for (uint16_t glyph = 0; glyph < glyph_count; ++glyph) {
    if (glyph_art[glyph].character != charset[glyph]) malformed_glyph_art("glyph art out of charset order");
    for (uint16_t row = 0; row < font_height; ++row) {
      const char* art = glyph_art[glyph].rows[row];
      for (uint16_t column = 0; column < glyph_width; ++column) {
        char pixel = art[column];
        if (pixel != '.' && pixel != '#' && pixel != '+') malformed_glyph_art("glyph art uses . # + only");
        image.pixels[row * font_width + glyph * glyph_width + column] = pixel_value(pixel);
      }
      if (art[glyph_width] != '\0') malformed_glyph_art("glyph art rows are 8 wide");
    }
  }
  return image;
}

}  // namespace

constexpr FontImage font_image = build_font_image();

namespace {

// Each character names one glyph, and the last, which stands in for any character the charset
// lacks, is the space.
constexpr bool charset_names_each_glyph_once() {
  for (uint16_t i = 0; i < glyph_count; ++i) {
    for (uint16_t j = i + 1; j < glyph_count; ++j) {
      if (charset[i] == charset[j]) return false;
    }
  }
  return charset[glyph_count - 1] == ' ';
}

// The columns after the last glyph, which the scroller never feeds in, stay background.
constexpr bool columns_past_the_glyphs_are_background() {
  for (uint16_t row = 0; row < font_height; ++row) {
    for (uint16_t column = glyph_count * glyph_width; column < font_width; ++column) {
      if (font_image[row * font_width + column] != font_background) return false;
    }
  }
  return true;
}

}  // namespace

static_assert(charset_names_each_glyph_once());
static_assert(columns_past_the_glyphs_are_background());
