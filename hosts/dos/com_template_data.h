#pragma once

// KORVEL.COM as the build linked it, up to its content block: the template a board's program is
// made from; and MUSIC.COM, the same with the music player, for a board with a tune. The sources
// defining them are written from the programs themselves when they are built.

#include <cstddef>
#include <cstdint>

namespace dos {

struct ComTemplate {
  const uint8_t* image;  // the file's bytes before the content block
  size_t image_size;
  uint32_t block_address;  // where the block starts in the program's segment
  uint32_t bss_address;    // where .bss starts: the file must end at or below it
};

extern const ComTemplate com_template;

// MUSIC.COM's block starts with intro_music, the tune's address and size, at block_address; the
// table and its parts follow, then the tune's bytes.
constexpr uint32_t intro_music_bytes = 8;
extern const ComTemplate com_music_template;

}  // namespace dos
