#pragma once

// KORVEL.COM as the build linked it, up to its content block: the template a board's program is
// made from. The source defining it is written from the program itself when it is built.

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

}  // namespace dos
