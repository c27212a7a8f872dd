// KORVEL.COM: the intro under real DOS on a 386 or later with a VGA. The start-up code calls
// dos_main with the stack set, .bss cleared and FS at A000h; the program ends in exit_program.

#include "core/intro/intro.h"
#include "core/platform/platform.h"
#include "hosts/dos/frame_count.h"

namespace {

// Port 3DAh, bit 3: set while the vertical retrace lasts. Waiting for it to clear first makes a
// call during a retrace wait for the next one.
constexpr uint16_t input_status = 0x3DA;
constexpr uint8_t in_retrace = 0x08;

inline uint8_t input_status_now() {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(input_status));
  return value;
}

void wait_for_retrace_start() {
  while (input_status_now() & in_retrace) {
  }
  while (!(input_status_now() & in_retrace)) {
  }
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
  start_intro();
  while (resume_sequence()) {
    wait_for_retrace_start();
    count_frame();
  }
  // The intro ends inside exit_program; this is only a way out should it ever come back.
  exit_program(0);
  __builtin_unreachable();
}
