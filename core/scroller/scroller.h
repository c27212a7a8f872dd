#pragma once

// One line of text moving right to left through rows 90 to 98, two pixels per frame, without end.
// There is no copy of the line anywhere: each frame the band of rows 90 to 99 moves two pixels left
// in place and the next two pixel columns of the current character are fed in at its right edge.

#include <cstdint>

#include "core/scroller/font.h"

constexpr uint16_t scroll_text_length = 234;
// The band the line moves through, rows 90 to 99; the row below it feeds background in.
constexpr uint16_t band_first_row = 90;
constexpr uint16_t band_rows = 10;
// Two pixel columns a frame, so a character takes a frame for each pair of its glyph's columns.
constexpr uint16_t pixels_per_step = 2;
constexpr uint16_t frames_per_character = glyph_width / pixels_per_step;

// The frames of one pass of a scroll text, whatever the content: every character takes the same
// frames, and the zero that ends the text none. 936 for the faithful text.
constexpr uint32_t pass_frames(const char* text) {
  uint32_t characters = 0;
  while (text[characters] != '\0') ++characters;
  return uint32_t{frames_per_character} * characters;
}

// Lower case, drawn as capitals; a zero byte ends it.
extern const char scroll_text[scroll_text_length + 1];

extern uint16_t scroll_position;    // next character of scroll_text to take
extern uint16_t glyph_column;       // font_image column of the next pair to feed in
extern uint16_t column_steps_left;  // pairs of the current character still to come

// One frame's scroller work; runs before the frame's wait for the retrace.
void scroll_step();
