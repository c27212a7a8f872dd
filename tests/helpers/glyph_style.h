#pragma once

// The font's drawing rules, for the intro's own glyphs and for the extra ones a board's own intro
// may draw beside them: glyphs compared and checked as their pictures in '.', '#' and '+'.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/scroller/font.h"
#include "core/scroller/glyph_art.h"

struct GlyphPicture {
  char character;
  std::array<std::string, font_height> rows;

  std::string joined() const {
    std::string all;
    for (const std::string& row : rows) all += row + '/';
    return all;
  }
};

// The intro's font as its image holds it; a pixel of any other value shows as '?'.
inline std::vector<GlyphPicture> font_pictures() {
  std::vector<GlyphPicture> glyphs;
  for (uint16_t glyph = 0; glyph < glyph_count; ++glyph) {
    GlyphPicture picture{charset[glyph], {}};
    for (uint16_t row = 0; row < font_height; ++row) {
      for (uint16_t column = 0; column < glyph_width; ++column) {
        uint8_t v = font_image[row * font_width + glyph * glyph_width + column];
        picture.rows[row] += v == font_background ? '.'
                             : v == font_face     ? '#'
                             : v == font_shade    ? '+'
                                                  : '?';
      }
    }
    glyphs.push_back(picture);
  }
  return glyphs;
}

// Rows of art cut or padded with '?' to the glyph's width, so that a malformed row fails the
// checks of its form without reading past its end in the others.
inline GlyphPicture picture_of(const GlyphArt& art) {
  GlyphPicture picture{art.character, {}};
  for (uint16_t row = 0; row < font_height; ++row) {
    picture.rows[row] = art.rows[row];
    picture.rows[row].resize(glyph_width, '?');
  }
  return picture;
}

// The shade lies on the lower and right edges of the strokes, taken over a whole set of glyphs:
// the top row is face, the bottom row shade, and between them shade ends a stroke on its right.
inline void expect_shade_below_and_right(const std::vector<GlyphPicture>& glyphs) {
  int top_face = 0, top_shade = 0, bottom_face = 0, bottom_shade = 0, shade = 0,
      shade_after_face = 0;
  for (const GlyphPicture& glyph : glyphs) {
    for (uint16_t column = 0; column < glyph_width; ++column) {
      top_face += glyph.rows[0][column] == '#';
      top_shade += glyph.rows[0][column] == '+';
      bottom_face += glyph.rows[8][column] == '#';
      bottom_shade += glyph.rows[8][column] == '+';
      for (uint16_t row = 1; row < 8; ++row) {
        if (glyph.rows[row][column] != '+') continue;
        ++shade;
        shade_after_face += column > 0 && glyph.rows[row][column - 1] == '#';
      }
    }
  }
  EXPECT_GE(top_face, 9 * top_shade) << "the top row is face";
  EXPECT_GE(bottom_shade, 5 * bottom_face) << "the bottom row is shade";
  EXPECT_GE(shade_after_face * 10, shade * 9) << "shade ends a stroke on its right";
}

// Each shade pixel of one glyph has face on its left, above it or above on its left, or carries
// on such a pixel's shade to the right: no shade stands apart from the face or on its left.
inline void expect_shade_touches_face(const GlyphPicture& glyph) {
  for (uint16_t row = 0; row < font_height; ++row) {
    bool run = false;  // the pixel on the left is shade that touches face
    for (uint16_t column = 0; column < glyph_width; ++column) {
      char pixel = glyph.rows[row][column];
      bool touches = false;
      if (pixel == '+') {
        bool left = column > 0 && glyph.rows[row][column - 1] == '#';
        bool above = row > 0 && glyph.rows[row - 1][column] == '#';
        bool above_left = row > 0 && column > 0 && glyph.rows[row - 1][column - 1] == '#';
        touches = run || left || above || above_left;
        EXPECT_TRUE(touches) << "'" << glyph.character << "' row " << row << " column " << column;
      }
      run = touches;
    }
  }
}
