#pragma once

// Everything the intro asks of the PC: the BIOS video and keyboard services, the VGA's DAC and
// status ports, the keyboard controller, DOS's print and exit, and byte access to graphics memory.
// Each host (the virtual PC, real DOS) defines these functions; nothing of a host leaks into the
// intro. The frame-buffer access comes from the host's own inline header, which the build for that
// host names in KORVEL_PLATFORM_HOST (the virtual PC's "vpc/platform_host.h", DOS's
// "hosts/dos/platform_host.h"), so that the per-frame drawing compiles to direct memory access
// and no other file of that name can take its place.

#include <cstdint>

#include "core/platform/vga.h"
#include "core/runtime/sequence.h"
#ifndef KORVEL_PLATFORM_HOST
#error "KORVEL_PLATFORM_HOST names the host's frame-buffer header; the build sets it"
#endif
#include KORVEL_PLATFORM_HOST

// The host header defines, inline, for offsets row * 320 + column into the 64 KB graphics segment:
//   uint8_t graphics_read(uint16_t offset);
//   void graphics_write(uint16_t offset, uint8_t index);
//   void graphics_copy_ascending(uint16_t to, uint16_t from, uint16_t count);
//     for j from 0 to count - 1 in ascending order, byte to + j takes byte from + j (from > to),
//     which is exactly what a byte-by-byte forward move does, so a host may move wider units.

// CLI and STI. While they are disabled, keys wait in the keyboard and reach the BIOS buffer once
// they are enabled again.
void disable_interrupts();
void enable_interrupts();

// INT 10h, AH=00h, mode 13h: 320 x 200 in 256 colours, every pixel 0, the default VGA palette.
void set_graphics_mode();

// INT 10h, AH=00h, mode 03h: 80 x 25 colour text, screen cleared, cursor top left, the standard
// text colours loaded again.
void set_text_mode();

// INT 10h, AX=1012h: palette entries first .. first + count - 1 take the count RGB triples.
void load_palette_block(uint8_t first, uint16_t count, const uint8_t* triples);

// 0 to port 3C7h, then 768 reads of 3C9h into components: red, green, blue of entry 0, 1, ... 255.
// Only the low six bits of each byte mean anything.
void read_dac(uint8_t* components);

// 0 to port 3C8h, then the 768 components to 3C9h in the same order: all 256 entries replaced.
void write_dac(const uint8_t* components);

// Port 3DAh, bit 3: the intro stops here and goes on at the start of the next vertical retrace,
// 70 a second in mode 13h, whether or not interrupts are enabled. Awaited: co_await wait_retrace().
inline RetraceWait wait_retrace() {
  return {};
}

// The make code of Esc in scan-code set 1: the one byte at port 60h that ends the intro.
constexpr uint8_t esc_make_code = 0x01;

// Port 60h: the last byte the keyboard sent (esc_make_code for Esc). Nothing is removed from the
// BIOS keyboard buffer.
uint8_t read_scan_code();

// INT 16h, AH=00h: removes the oldest keystroke from the BIOS keyboard buffer and returns it
// (scan code in the high byte, ASCII in the low byte), waiting if the buffer is empty.
uint16_t read_key();

// INT 21h, AH=09h: text is written to standard output up to, not including, the first '$'.
void print_text(const char* text);

// A whole text screen, or its top rows, as text memory holds it.
struct TextCells {
  const uint8_t* cells;  // character and attribute, row after row from the top left
  uint16_t count;        // at most 80 x 25
  uint8_t cursor_row;
  uint8_t cursor_column;
  uint8_t bright_backgrounds;  // attribute bit 7 a bright background, not blinking
};

// Text mode just set, the screen is drawn directly: the cells go into text memory at B800h from
// row 0, column 0 on, and INT 10h AH=02h puts the cursor where they say. With bright backgrounds,
// INT 10h AX=1003h BL=00h first turns the blink bit off. Nothing goes to standard output.
void write_text_cells(const TextCells& screen);

// The AdLib: an OPL2 chip at ports 388h (the register's number, and the status when read) and
// 389h (its value). Only a board's intro with a tune uses it; the faithful intro has no music.

// The chip's timer test, as programs of the time looked for an AdLib: both timers reset, the
// status read (no timer flag may be set), timer 1 started at FFh, at least 80 us waited, the
// status read again (timer 1's flag and the interrupt flag must be set), both timers reset again.
// True when the chip answered so.
bool adlib_detect();

// 388h takes reg, 389h then value, each followed by the wait the chip needs before the next.
void opl_write(uint8_t reg, uint8_t value);

// The PIT's input clock, 1,193,182 Hz (14.31818 MHz over 12), and the channel 0 divisor that
// gives a tick rate in tenths of a hertz. 182 is the BIOS clock's own 18.2 Hz: divisor 65536,
// the PIT as the BIOS left it.
constexpr uint32_t pit_clock_x12 = 14318180;  // twelve times the PIT's input clock
constexpr uint32_t pit_divisor(uint16_t ticks_per_second_x10) {
  return ticks_per_second_x10 <= 182
             ? 65536
             : (pit_clock_x12 * 10 / 12 + ticks_per_second_x10 / 2) / ticks_per_second_x10;
}

// From now on the host calls tick once every pit_divisor(ticks_per_second_x10) PIT clocks,
// between whatever the intro is doing: on a PC, from INT 8 with channel 0 reprogrammed (the
// BIOS's clock still ticking 18.2 times a second on average through its own handler). A tick
// that falls due while interrupts are disabled comes when they are enabled again; of several,
// only one. The first comes one period after the call.
void start_music_timer(uint16_t ticks_per_second_x10, void (*tick)());

// No more ticks; on a PC channel 0 and INT 8 as they were before start_music_timer.
void stop_music_timer();

// INT 21h, AH=4Ch: the program ends with the code. A host that cannot end the process there
// records the code, and the intro's sequence ends right after the call.
void exit_program(uint8_t code);
