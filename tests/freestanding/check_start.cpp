// A program with no C library: it runs the intro on the virtual PC for a few frames and exits
// through the Linux system call, 0 when the end screen came up as expected.

#include "core/intro/intro.h"
#include "core/platform/platform.h"
#include "vpc/virtual_pc.h"

namespace {

[[noreturn]] void exit_process(long code) {
  asm volatile("syscall" : : "a"(60L), "D"(code) : "rcx", "r11", "memory");
  __builtin_unreachable();
}

bool screen_shows(uint8_t row, const char* text) {
  for (uint8_t column = 0; text[column] != '\0'; ++column) {
    if (vpc::machine.text[row][column].character != static_cast<uint8_t>(text[column])) return false;
  }
  return true;
}

}  // namespace

extern "C" [[noreturn, gnu::force_align_arg_pointer]] void _start() {
  vpc::power_on();
  start_intro();
  while (resume_sequence()) {
    vpc::retrace();
    if (vpc::machine.retraces == 3) vpc::keyboard_sends(esc_make_code);
  }
  bool ran = vpc::machine.exited && vpc::machine.exit_code == 0 &&
             vpc::machine.esc_tests == 3 && vpc::machine.dac_writes == 64 &&
             screen_shows(1, "Code By Ostrand & Malbrun / Dorwanex");
  exit_process(ran ? 0 : 1);
}
