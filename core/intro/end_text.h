#pragma once

// The screen left behind after the intro: a CR LF, sixteen lines of exactly 80 characters back to
// back (the 80-column screen wraps each one onto a row of its own: rows 2 to 17), a closing CR LF
// that leaves the cursor on row 19, and the '$' at which DOS stops printing.

#include <cstdint>

constexpr uint16_t end_text_columns = 80;
constexpr uint16_t end_text_lines = 16;
constexpr uint16_t end_text_length = 2 + end_text_lines * end_text_columns + 2 + 1;

struct EndText {
  char bytes[end_text_length];
};

extern const EndText end_text;
