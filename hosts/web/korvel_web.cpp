// The browser host's side inside WebAssembly: the intro on the virtual PC, driven one retrace at a
// time by the page's script (web/korvel.js), which owns the clock, the keyboard and the screen.
// Built freestanding for wasm32 like the core itself: no heap, no C library, no static
// constructors. Every picture a viewer would see (each Esc test, each fade pass) is kept here as it
// stood at that moment, since the intro goes on drawing the next frame's text before it waits.
//
// Built twice: without KORVEL_MUSIC for the faithful page, which has no tune and so carries none
// of the player, the synthesis or the exports below that feed the page's sound; with it for the
// page `korvel-intro make` writes a board's tune into.

#include <cstdint>

#include "core/intro/intro.h"
#include "core/intro/intro_table.h"
#include "core/palette/palette.h"
#include "core/scroller/font.h"
#include "hosts/web/canvas_colours.h"
#include "hosts/web/content_slot.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"
#if KORVEL_MUSIC
#include "core/music/music.h"
#include "core/music/rad_tune.h"
#include "vpc/sound_track.h"
#endif

#define KORVEL_EXPORT(name) extern "C" [[clang::export_name(#name)]]

namespace {

constinit vpc::Picture picture{};
constinit uint32_t pictures_seen = 0;
// The picture expanded through its DAC for the canvas: one little-endian RGBA word a pixel.
constinit uint32_t rgba[vpc::screen_bytes]{};

// What DOS printed; the end text is 1,284 bytes, so this holds it with room to spare.
constexpr uint32_t console_capacity = 4096;
constinit char console[console_capacity]{};
constinit uint32_t console_length = 0;

// A board's content block, copied in by the page's script before the intro starts.
alignas(4) constinit uint8_t content[web::content_capacity]{};

#if KORVEL_MUSIC
// A board's tune as its file has it, copied in like the content block.
constinit uint8_t tune[web::tune_capacity]{};

// The AdLib's samples of the last retrace, for the page's script to take before the next one: a
// retrace is about 710 samples at the chip's rate.
constexpr uint32_t sound_capacity = 4096;
constinit vpc::SoundTrack track{};
constinit int16_t sound[sound_capacity]{};
constinit uint32_t sound_length = 0;

void keep_samples(void*, const int16_t* samples, uint32_t count) {
  for (uint32_t i = 0; i < count && sound_length < sound_capacity; ++i) {
    sound[sound_length++] = samples[i];
  }
}

void keep_opl_write(void*, uint64_t sample, uint8_t reg, uint8_t value) {
  track.write(sample, reg, value);
}
#endif

uint32_t offset_of(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The bytes of a part from its offset up to and including the first end; more than the block
// holds if there is none.
uint32_t ended_by(const void* pointer, uint8_t end, uint32_t length) {
  for (uint32_t at = offset_of(pointer); at < length; ++at) {
    if (content[at] == end) return at + 1 - offset_of(pointer);
  }
  return length + 1;
}

// A part of the block, given by its offset, made into a pointer into the buffer; false unless all
// of its bytes lie in the block. An offset of 0 is no part and stays the null pointer.
template <typename T>
bool relocate(const T*& pointer, uint32_t bytes, uint32_t length) {
  const uint32_t offset = offset_of(pointer);
  if (offset == 0) return true;
  if (bytes > length || offset > length - bytes) return false;
  pointer = reinterpret_cast<const T*>(content + offset);
  return true;
}

void keep_picture(void*, vpc::Moment) {
  vpc::take_picture(picture);
  ++pictures_seen;
}

void keep_output(void*, const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count && console_length < console_capacity; ++i) {
    console[console_length++] = bytes[i];
  }
}

}  // namespace

// Where the page's script puts a content block, and how much it takes.
KORVEL_EXPORT(korvel_content_buffer) uint8_t* korvel_content_buffer() {
  return content;
}
KORVEL_EXPORT(korvel_content_capacity) uint32_t korvel_content_capacity() {
  return web::content_capacity;
}

// The block of length bytes in the buffer becomes the intro's content, its offsets made into
// pointers. Before korvel_start only; false, with the faithful content left as it was, when the
// block cannot be one.
KORVEL_EXPORT(korvel_use_content) bool korvel_use_content(uint32_t length) {
  IntroTable table;
  if (length < sizeof table || length > web::content_capacity) return false;
  __builtin_memcpy(&table, content, sizeof table);
  if (!table.start_palette || !table.charset || !table.font_image || !table.scroll_text ||
      !(table.end_text || table.end_cells.cells) || table.glyph_count == 0 ||
      table.font_width < font_width || table.font_width < table.glyph_count * glyph_width) {
    return false;
  }
  const uint32_t scroll_text_bytes = ended_by(table.scroll_text, 0, length);
  const uint32_t end_text_bytes = table.end_text ? ended_by(table.end_text, '$', length) : 0;
  if (!relocate(table.start_palette, start_palette_bytes, length) ||
      !relocate(table.charset, table.glyph_count, length) ||
      !relocate(table.font_image, uint32_t{table.font_width} * font_height, length) ||
      !relocate(table.scroll_text, scroll_text_bytes, length) ||
      !relocate(table.end_text, end_text_bytes, length) ||
      !relocate(table.end_cells.cells, uint32_t{table.end_cells.count} * 2, length)) {
    return false;
  }
  intro_table = table;
  return true;
}

#if KORVEL_MUSIC
// Where the page's script puts a board's tune, and how much it takes.
KORVEL_EXPORT(korvel_tune_buffer) uint8_t* korvel_tune_buffer() {
  return tune;
}
KORVEL_EXPORT(korvel_tune_capacity) uint32_t korvel_tune_capacity() {
  return web::tune_capacity;
}

// The size bytes in the tune buffer become the intro's music, and the AdLib's writes its sound.
// Before korvel_start only; false, the intro left silent, when the player's reader refuses them.
KORVEL_EXPORT(korvel_use_tune) bool korvel_use_tune(uint32_t size) {
  RadTune read;
  if (size == 0 || size > web::tune_capacity || rad_read_tune(tune, size, read) != RadError::none) {
    return false;
  }
  intro_music = {tune, size};
  return true;
}
#endif

// The PC boots, the intro starts and runs to its first wait for the retrace. False if it ended
// already, which it never does.
KORVEL_EXPORT(korvel_start) bool korvel_start() {
  vpc::Hooks hooks;
  hooks.console = &keep_output;
  hooks.moment = &keep_picture;
#if KORVEL_MUSIC
  if (intro_music.size != 0) {
    hooks.opl_write = &keep_opl_write;
    track.start(&keep_samples, nullptr);
  }
#endif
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
#if KORVEL_MUSIC
  sound_length = 0;
#endif
  vpc::retrace();
  const bool running = resume_sequence();
#if KORVEL_MUSIC
  if (intro_music.size != 0) track.run_to(vpc::sample_of_retrace(vpc::machine.retraces));
#endif
  return running;
}

#if KORVEL_MUSIC
// With a tune, the samples the last retrace made (mono int16 at 49,716 Hz), and the number of
// the first of them since power on (a double: exact for far longer than any intro runs).
KORVEL_EXPORT(korvel_sound) const int16_t* korvel_sound() {
  return sound;
}
KORVEL_EXPORT(korvel_sound_length) uint32_t korvel_sound_length() {
  return sound_length;
}
KORVEL_EXPORT(korvel_sound_first) double korvel_sound_first() {
  return static_cast<double>(track.samples_made() - sound_length);
}
KORVEL_EXPORT(korvel_sound_rate) uint32_t korvel_sound_rate() {
  return vpc::opl2_rate_hz;
}
#endif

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
  web::dac_to_canvas(picture.dac, colours);
  for (uint32_t i = 0; i < vpc::screen_bytes; ++i) rgba[i] = colours[picture.indices[i]];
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

// The attribute controller's blink bit: when it is off, attribute bit 7 is a bright background.
KORVEL_EXPORT(korvel_blink_enabled) bool korvel_blink_enabled() {
  return vpc::machine.blink_enabled;
}

// Text colour 0 to 15 as the DAC shows it now, 0xRRGGBB.
KORVEL_EXPORT(korvel_text_colour) uint32_t korvel_text_colour(uint32_t colour) {
  uint32_t rgb[256];
  vpc::dac_to_rgb(vpc::machine.dac, rgb);
  return rgb[vpc::text_colour_entry(static_cast<uint8_t>(colour))];
}

// The retrace rate, from the same numbers the virtual PC is built on.
KORVEL_EXPORT(korvel_dot_clock_hz) uint32_t korvel_dot_clock_hz() {
  return vpc::dot_clock_hz;
}
KORVEL_EXPORT(korvel_dots_per_frame) uint32_t korvel_dots_per_frame() {
  return vpc::dots_per_frame;
}
