// Built into FPS.COM only.

#include "hosts/dos/frame_count.h"

#include "core/platform/platform.h"

namespace {

constinit uint32_t frames = 0;
constinit uint32_t first_tick = 0;
constinit uint32_t loop_frames = 0;
constinit uint32_t loop_ticks = 0;

// 0040:006Ch, the ticks since midnight that IRQ 0 counts. GS is free: nothing else uses it.
uint32_t bios_ticks() {
  uint32_t ticks;
  asm volatile(
      "pushw %%gs\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%gs\n\t"
      "movl %%gs:0x6C, %0\n\t"
      "popw %%gs"
      : "=r"(ticks)
      :
      : "eax");
  return ticks;
}

char* put_number(char* out, uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* put_text(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

}  // namespace

void count_frame() {
  if (frames == 0) first_tick = bios_ticks();
  ++frames;
}

void count_frames_until_key() {
  loop_ticks = bios_ticks() - first_tick;
  loop_frames = frames;
}

void report_frame_count() {
  char line[48];
  char* out = put_text(line, "frames ");
  out = put_number(out, loop_frames);
  out = put_text(out, " ticks ");
  out = put_number(out, loop_ticks);
  put_text(out, "\r\n$");
  print_text(line);
}
