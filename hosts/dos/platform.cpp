// The platform on a real PC: the BIOS and DOS services through their interrupts, the VGA's DAC and
// status ports and the keyboard controller through IN and OUT, interrupts through CLI and STI.

#include "core/platform/platform.h"

#include "core/music/music.h"
#include "hosts/dos/frame_count.h"
#include "hosts/dos/ports.h"

namespace {

// 3C7h: read index, 3C8h: write index; 3C9h then gives or takes red, green, blue of one entry
// after another, the index advancing by itself.
constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t keyboard_data = 0x60;

struct Registers {
  uint32_t ax, bx, cx, dx;
};

// Some video BIOSes leave BP changed, and nothing promises the high halves of the 32-bit registers
// the compiled code lives in, so everything but the results is treated as lost.
inline Registers video_bios(Registers r) {
  asm volatile(
      "pushl %%ebp\n\t"
      "int $0x10\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "esi", "edi", "cc", "memory");
  return r;
}

}  // namespace

void disable_interrupts() {
  asm volatile("cli" : : : "memory");
}

void enable_interrupts() {
  asm volatile("sti" : : : "memory");
}

void set_graphics_mode() {
  video_bios({0x0013, 0, 0, 0});
}

void set_text_mode() {
  video_bios({0x0003, 0, 0, 0});
}

// ES:DX is the table; ES is DS here.
void load_palette_block(uint8_t first, uint16_t count, const uint8_t* triples) {
  video_bios({0x1012, first, count, reinterpret_cast<uintptr_t>(triples)});
}

void read_dac(uint8_t* components) {
  out_port(dac_read_index, 0);
  uint32_t count = dac_components;
  asm volatile("rep insb %%dx, %%es:(%%di)"
               : "+D"(components), "+c"(count)
               : "d"(uint32_t{dac_data})
               : "memory");
}

void write_dac(const uint8_t* components) {
  out_port(dac_write_index, 0);
  uint32_t count = dac_components;
  asm volatile("rep outsb (%%si), %%dx"
               : "+S"(components), "+c"(count)
               : "d"(uint32_t{dac_data})
               : "memory");
}

uint8_t read_scan_code() {
  return in_port(keyboard_data);
}

uint16_t read_key() {
  count_frames_until_key();
  uint32_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
  return static_cast<uint16_t>(ax);
}

void print_text(const char* text) {
  uint32_t ax = 0x0900;
  asm volatile("int $0x21" : "+a"(ax) : "d"(text) : "ebx", "ecx", "esi", "edi", "cc", "memory");
}

void write_text_cells(const TextCells& screen) {
  if (screen.bright_backgrounds) video_bios({0x1003, 0x0000, 0, 0});  // BL=00h: bright backgrounds
  // Text memory is segment B800h, one word a cell; ES points there for the copy only.
  const uint8_t* from = screen.cells;
  uint32_t words = screen.count;
  uint32_t to = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(from), "+D"(to), "+c"(words)
      : "r"(uint16_t{0xB800})
      : "memory");
  video_bios({0x0200, 0, 0, uint32_t{screen.cursor_row} << 8 | screen.cursor_column});  // page 0
}

void exit_program(uint8_t code) {
  // The intro stops its tune before the fade; should any other way lead here with it playing,
  // the notes are keyed off and channel 0 and INT 8 given back all the same, since DOS leaves
  // the vector pointing into memory it gives to the next program. Nothing in KORVEL.COM.
  stop_music();
  report_frame_count();
  asm volatile("int $0x21" : : "a"(uint32_t{0x4C00} | code) : "memory");
  __builtin_unreachable();
}
