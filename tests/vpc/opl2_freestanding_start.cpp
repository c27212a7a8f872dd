// The AdLib's synthesis with no C library at all: a stray libc or libm call, a heap allocation
// or a static constructor in it fails to link or shows in the sections. It finds the chip the
// usual way, plays a note and exits through the Linux system call, 0 when both went as expected.

#include "vpc/opl2.h"

namespace {

[[noreturn]] void exit_process(long code) {
  asm volatile("syscall" : : "a"(60L), "D"(code) : "rcx", "r11", "memory");
  __builtin_unreachable();
}

vpc::Opl2 chip;  // constant-initialised: no constructor runs
int16_t samples[4096];

}  // namespace

extern "C" [[noreturn, gnu::force_align_arg_pointer]] void _start() {
  chip.write(0x04, 0x60);
  chip.write(0x04, 0x80);
  const bool quiet = (chip.status() & 0xE0) == 0;
  chip.write(0x02, 0xFF);
  chip.write(0x04, 0x21);
  chip.advance(4);
  const bool found = quiet && (chip.status() & 0xE0) == 0xC0;
  chip.write(0x04, 0x60);
  chip.write(0x04, 0x80);
  chip.write(0x20, 0x01);
  chip.write(0x40, 0x10);
  chip.write(0x60, 0xF0);
  chip.write(0x23, 0x01);
  chip.write(0x63, 0xF0);
  chip.write(0xA0, 0x44);
  chip.write(0xB0, 0x32);
  chip.generate(samples, 4096);
  int16_t peak = 0;
  for (int16_t s : samples) peak = s > peak ? s : peak;
  exit_process(found && peak > 2000 ? 0 : 1);
}
