#pragma once

// The console fonts that the native program looks for by default (support::console_font_paths),
// those the build machine has, in the same order and unpacked: the end screen of a GIF is drawn
// with the same glyphs as --record's.

#include <cstddef>

namespace builder {

struct EmbeddedFont {
  const char* path;  // where the native program reads it
  const unsigned char* bytes;
  std::size_t size;
};

extern const EmbeddedFont console_fonts[];
extern const std::size_t console_font_count;

}  // namespace builder
