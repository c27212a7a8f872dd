#pragma once

// The virtual PC: a VGA, a keyboard with its controller and BIOS buffer, and DOS's console and
// exit, modelled exactly as far as the intro relies on them and no further. Every native host
// (headless, window, terminal, browser) runs the intro on it; the tests read its state.
// Freestanding like the intro itself, so that the browser build can use it too: no heap, no libc,
// one machine per process.
//
// Time is the host's: retrace() is the start of a vertical retrace, at 70.0863 a second in mode 13h
// (a 25.175 MHz dot clock over 800 x 449 dots). A headless host calls it as fast as it likes.
// The intro's own work takes no time: all of it happens at the retrace it follows (start-up at
// the machine's time 0). The music timer's ticks fall between retraces, at their own exact times
// on the PIT's clock; retrace() runs every tick due by then, in order, before it returns.
//
// The AdLib's writes reach the host stamped with their time as a sample of the chip's own
// 49,716 Hz: what a host that makes the sound needs, and one clock for picture and sound.

#include <cstdint>

#include "core/platform/vga.h"

namespace vpc {

constexpr uint32_t dot_clock_hz = 25175000;
constexpr uint32_t dots_per_frame = 800 * 449;
static_assert(uint64_t{dot_clock_hz} * 10000 / dots_per_frame == 700863, "70.0863 a second");

// The VGA's sizes, the intro's own, under the names the hosts know them by.
using ::dac_components;
using ::screen_height;
using ::screen_width;
constexpr uint32_t screen_bytes = screen_width * screen_height;
using ::text_columns;
using ::text_rows;
constexpr uint8_t default_text_attribute = 0x07;  // light grey on black
// The BIOS keeps keystrokes in a ring of 16 words, one always empty: it holds 15.
constexpr uint16_t bios_buffer_capacity = 15;
// The keyboard itself holds this many bytes while interrupts keep the controller from taking them.
constexpr uint16_t keyboard_queue_capacity = 16;

enum class VideoMode : uint8_t { text_03h, graphics_13h };

// A moment a host may want to look at the picture: the intro's Esc test ends each of its frames,
// and each DAC write ends one pass of the fade.
enum class Moment : uint8_t { esc_test, dac_write };

struct TextCell {
  uint8_t character;
  uint8_t attribute;
};

// As INT 16h returns it: scan code in the high byte, ASCII in the low.
struct Keystroke {
  uint8_t ascii;
  uint8_t scan_code;
};

struct Hooks {
  void* context = nullptr;
  // DOS's standard output: the bytes print_text writes, as they are written.
  void (*console)(void* context, const char* bytes, uint32_t count) = nullptr;
  // Called at each Moment with the picture exactly as it stands then.
  void (*moment)(void* context, Moment moment) = nullptr;
  // Every write to the AdLib (ports 388h, 389h), at its time: the chip's sample number since
  // power on. Times never go back.
  void (*opl_write)(void* context, uint64_t sample, uint8_t reg, uint8_t value) = nullptr;
};

struct Machine {
  // Segment A000h, all 64 KB of it, so that no 16-bit offset can fall outside.
  uint8_t graphics_memory[65536];
  uint8_t dac[dac_components];  // six bits per component
  VideoMode mode;
  TextCell text[text_rows][text_columns];
  uint8_t cursor_row;
  uint8_t cursor_column;
  // Rows 0 to printed_rows - 1 hold every character printed since the screen was cleared (it
  // follows them up as the screen scrolls): what a host copies out as text.
  uint8_t printed_rows;
  // The attribute controller's blink bit: attribute bit 7 blinks the character (set by every mode
  // set), or, cleared, selects the bright half of the background colours.
  bool blink_enabled;

  bool interrupts_enabled;
  uint8_t port_60;  // the last byte the keyboard controller received
  uint8_t keyboard_queue[keyboard_queue_capacity];
  uint16_t keyboard_queued;
  bool extended_prefix;  // an E0h came just before
  Keystroke bios_buffer[bios_buffer_capacity + 1];
  uint16_t bios_head;  // oldest keystroke
  uint16_t bios_tail;  // where the next one goes

  // An AdLib card is fitted (power on says yes; a test may take it out before the intro starts).
  bool adlib_fitted;
  // The music timer: running, its tick, when it started and how far it has come, in clock units
  // (see sample_of_time), and a tick held while interrupts were disabled.
  bool timer_running;
  void (*timer_tick)();
  uint64_t timer_started;
  uint64_t timer_period;
  uint64_t timer_ticks;
  bool timer_tick_held;
  uint64_t now;  // the machine's time, in clock units

  uint32_t retraces;
  uint32_t esc_tests;
  uint32_t dac_writes;
  bool exited;
  uint8_t exit_code;
  Hooks hooks;
};

extern Machine machine;

// A PC just booted into DOS: text mode, interrupts enabled, nothing typed, nothing printed.
void power_on(const Hooks& hooks = {});

// The start of a vertical retrace.
void retrace();

// A byte from the keyboard reaches the controller (scan-code set 1: make codes below 80h, break
// codes with 80h added, E0h before the extended keys). With interrupts enabled the BIOS handler
// takes it at once: port 60h shows it and a make code becomes a keystroke in the buffer, unless the
// buffer is full, where the BIOS drops it (and beeps). With interrupts disabled it waits in the
// keyboard until they are enabled again.
void keyboard_sends(uint8_t byte);

uint16_t keystrokes_waiting();
Keystroke keystroke_waiting(uint16_t oldest_first);

// The machine's clock: units of 1 / 90,115,045,375 s, in which both a retrace (800 x 449 dots
// of 25.175 MHz) and a PIT clock (12 of 14.31818 MHz) are whole numbers.
constexpr uint64_t clock_units_per_second = 90'115'045'375;
constexpr uint64_t clock_units_per_retrace = 1'285'772'564;
constexpr uint64_t clock_units_per_pit_clock = 75'525;
static_assert(clock_units_per_retrace * dot_clock_hz ==
              uint64_t{dots_per_frame} * clock_units_per_second);
static_assert(clock_units_per_pit_clock * 14'318'180 == 12 * clock_units_per_second);
constexpr uint32_t opl_samples_per_second = 49716;

// The chip's sample at or before a time.
constexpr uint64_t sample_of_time(uint64_t units) {
  return units / clock_units_per_second * opl_samples_per_second +
         units % clock_units_per_second * opl_samples_per_second / clock_units_per_second;
}

// The sample at the start of the retrace that machine.retraces counts as retraces: the end of
// what a host may make of the sound once that retrace's frame has run.
constexpr uint64_t sample_of_retrace(uint64_t retraces) {
  return sample_of_time(retraces * clock_units_per_retrace);
}

// A six-bit DAC component on an eight-bit screen: the top bits repeated into the bottom ones, so
// 63 is 255 and 0 is 0. Every host shows the DAC through this one conversion.
constexpr uint8_t widen_six_bits(uint8_t component) {
  const uint8_t v = component & 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The DAC entry that shows text colour 0 to 15 (the attribute controller's mapping in mode 03h).
uint8_t text_colour_entry(uint8_t colour);

// The DAC contents each mode set loads.
extern const uint8_t (&default_graphics_palette)[dac_components];
extern const uint8_t (&default_text_palette)[64 * 3];

}  // namespace vpc
