// The browser host's side inside WebAssembly: the intro on the virtual PC, driven one retrace at a
// time by the page's script (web/korvel.js), which owns the clock, the keyboard and the screen.
// Built freestanding for wasm32 like the core itself: no heap, no C library, no static
// constructors. Every picture a viewer would see (each Esc test, each fade pass) is kept here as it
// stood at that moment, since the intro goes on drawing the next frame's text before it waits.

#include <cstdint>

#include "core/intro/intro.h"
#include "vpc/virtual_pc.h"

#define KORVEL_EXPORT(name) extern "C" [[clang::export_name(#name)]]

namespace {

// One picture: the 64,000 indices and the 768 six-bit DAC components behind them.
struct Picture {
  uint32_t indices[vpc::screen_bytes / 4];
  uint8_t dac[256 * 3];
};
static_assert(sizeof(Picture) == vpc::screen_bytes + 256 * 3);

constinit Picture picture{};
constinit uint32_t pictures_seen = 0;
// The picture expanded through its DAC for the canvas: one little-endian RGBA word a pixel.
constinit uint32_t rgba[vpc::screen_bytes]{};

// What DOS printed; the end text is 1,284 bytes, so this holds it with room to spare.
constexpr uint32_t console_capacity = 4096;
constinit char console[console_capacity]{};
constinit uint32_t console_length = 0;

void keep_picture(void*, vpc::Moment) {
  const uint8_t* from = vpc::machine.graphics_memory;
  for (uint32_t word = 0; word < vpc::screen_bytes / 4; ++word, from += 4) {
    picture.indices[word] = static_cast<uint32_t>(from[0]) | static_cast<uint32_t>(from[1]) << 8 |
                            static_cast<uint32_t>(from[2]) << 16 |
                            static_cast<uint32_t>(from[3]) << 24;
  }
  for (uint16_t i = 0; i < 256 * 3; ++i) picture.dac[i] = vpc::machine.dac[i];
  ++pictures_seen;
}

void keep_output(void*, const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count && console_length < console_capacity; ++i) {
    console[console_length++] = bytes[i];
  }
}

}  // namespace

// The PC boots, the intro starts and runs to its first wait for the retrace. False if it ended
// already, which it never does.
KORVEL_EXPORT(korvel_start) bool korvel_start() {
  vpc::Hooks hooks;
  hooks.console = &keep_output;
  hooks.moment = &keep_picture;
  vpc::power_on(hooks);
  start_intro();
  return resume_sequence();
}

// A byte from the keyboard (scan-code set 1) reaches the controller now, between two retraces.
KORVEL_EXPORT(korvel_key) void korvel_key(uint32_t byte) {
  vpc::keyboard_sends(static_cast<uint8_t>(byte));
}

// The next vertical retrace begins and the intro runs up to its next wait for one: one new
// picture. False once the program has ended.
KORVEL_EXPORT(korvel_retrace) bool korvel_retrace() {
  vpc::retrace();
  return resume_sequence();
}

KORVEL_EXPORT(korvel_pictures) uint32_t korvel_pictures() {
  return pictures_seen;
}
KORVEL_EXPORT(korvel_picture_indices) const void* korvel_picture_indices() {
  return picture.indices;
}
KORVEL_EXPORT(korvel_picture_dac) const uint8_t* korvel_picture_dac() {
  return picture.dac;
}

// Fills the RGBA buffer from the newest picture and returns it.
KORVEL_EXPORT(korvel_render) const uint32_t* korvel_render() {
  uint32_t colours[256];
  for (uint16_t entry = 0; entry < 256; ++entry) {
    const uint8_t* c = picture.dac + entry * 3;
    colours[entry] = 0xFF000000u | uint32_t{vpc::widen_six_bits(c[2])} << 16 |
                     uint32_t{vpc::widen_six_bits(c[1])} << 8 | vpc::widen_six_bits(c[0]);
  }
  uint32_t* to = rgba;
  for (uint32_t word : picture.indices) {
    to[0] = colours[word & 0xFF];
    to[1] = colours[word >> 8 & 0xFF];
    to[2] = colours[word >> 16 & 0xFF];
    to[3] = colours[word >> 24];
    to += 4;
  }
  return rgba;
}

KORVEL_EXPORT(korvel_exited) bool korvel_exited() {
  return vpc::machine.exited;
}
KORVEL_EXPORT(korvel_console) const char* korvel_console() {
  return console;
}
KORVEL_EXPORT(korvel_console_length) uint32_t korvel_console_length() {
  return console_length;
}

// The text screen: 25 rows of 80 (character, attribute) pairs, and where the cursor stands.
KORVEL_EXPORT(korvel_text_cells) const void* korvel_text_cells() {
  return vpc::machine.text;
}
KORVEL_EXPORT(korvel_cursor) uint32_t korvel_cursor() {
  return static_cast<uint32_t>(vpc::machine.cursor_row) << 8 | vpc::machine.cursor_column;
}

// Text colour 0 to 15 as the DAC shows it now, 0xRRGGBB.
KORVEL_EXPORT(korvel_text_colour) uint32_t korvel_text_colour(uint32_t colour) {
  const uint8_t* c = vpc::machine.dac + vpc::text_colour_entry(static_cast<uint8_t>(colour)) * 3;
  return uint32_t{vpc::widen_six_bits(c[0])} << 16 | uint32_t{vpc::widen_six_bits(c[1])} << 8 |
         vpc::widen_six_bits(c[2]);
}

// The retrace rate, from the same numbers the virtual PC is built on.
KORVEL_EXPORT(korvel_dot_clock_hz) uint32_t korvel_dot_clock_hz() {
  return vpc::dot_clock_hz;
}
KORVEL_EXPORT(korvel_dots_per_frame) uint32_t korvel_dots_per_frame() {
  return vpc::dots_per_frame;
}
