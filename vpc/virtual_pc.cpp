#include "vpc/virtual_pc.h"

#include "core/platform/platform.h"
#include "vpc/opl2.h"

namespace vpc {

constinit Machine machine{};

namespace {

// The AdLib's chip, for what software reads back from it (its status and timers). The sound is
// the host's, from the writes it is given.
constinit Opl2 adlib{};

void fire_timer_tick() {
  if (machine.interrupts_enabled) {
    machine.timer_tick();
  } else {
    machine.timer_tick_held = true;  // the interrupt controller holds one request
  }
}

void clear_text_screen() {
  for (auto& row : machine.text) {
    for (TextCell& cell : row) cell = {' ', default_text_attribute};
  }
  machine.cursor_row = 0;
  machine.cursor_column = 0;
  machine.printed_rows = 0;
}

// Scan-code set 1 to the ASCII code the BIOS stores with the keystroke, US layout, no shift state
// kept. Shift, Ctrl, Alt and the lock keys (0) are not keystrokes; F-keys, cursor and keypad keys
// are keystrokes with ASCII 0 (these are marked 0xFF here and stored as 0).
constexpr uint8_t none = 0;
constexpr uint8_t zero = 0xFF;
constexpr uint8_t ascii_of_scan_code[0x59] = {
    none, 0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  '-',  '=',  0x08,
    0x09, 'q',  'w',  'e',  'r',  't',  'y',  'u',  'i',  'o',  'p',  '[',  ']',  0x0D, none,
    'a',  's',  'd',  'f',  'g',  'h',  'j',  'k',  'l',  ';',  '\'', '`',  none, '\\', 'z',
    'x',  'c',  'v',  'b',  'n',  'm',  ',',  '.',  '/',  none, '*',  none, ' ',  none, zero,
    zero, zero, zero, zero, zero, zero, zero, zero, zero, none, none, zero, zero, zero, '-',
    zero, zero, zero, '+',  zero, zero, zero, zero, zero, none, none, none, zero, zero,
};

bool is_modifier_or_lock(uint8_t make_code) {
  return make_code < sizeof ascii_of_scan_code && make_code != 0 &&
         ascii_of_scan_code[make_code] == none;
}

void store_keystroke(Keystroke keystroke) {
  uint16_t next_tail = (machine.bios_tail + 1) % (bios_buffer_capacity + 1);
  if (next_tail == machine.bios_head) return;  // full: the BIOS beeps and drops it
  machine.bios_buffer[machine.bios_tail] = keystroke;
  machine.bios_tail = next_tail;
}

// IRQ 1: what the BIOS keyboard handler does with a byte from the controller.
void bios_keyboard_interrupt(uint8_t byte) {
  machine.port_60 = byte;
  if (byte == 0xE0) {
    machine.extended_prefix = true;
    return;
  }
  bool extended = machine.extended_prefix;
  machine.extended_prefix = false;
  if (byte >= 0x80 || is_modifier_or_lock(byte)) return;  // releases make no keystroke
  if (extended && (byte == 0x2A || byte == 0x36))
    return;  // the shift a keyboard fakes around E0 keys

  uint8_t ascii = 0;
  if (extended) {
    ascii = byte == 0x1C ? 0x0D : byte == 0x35 ? '/' : 0;  // keypad Enter and keypad slash
  } else if (byte < sizeof ascii_of_scan_code && ascii_of_scan_code[byte] != zero) {
    ascii = ascii_of_scan_code[byte];
  }
  store_keystroke({ascii, byte});
}

void deliver_waiting_bytes() {
  for (uint16_t i = 0; i < machine.keyboard_queued; ++i) {
    bios_keyboard_interrupt(machine.keyboard_queue[i]);
  }
  machine.keyboard_queued = 0;
}

void scroll_text_screen() {
  for (uint16_t row = 1; row < text_rows; ++row) {
    for (uint16_t column = 0; column < text_columns; ++column) {
      machine.text[row - 1][column] = machine.text[row][column];
    }
  }
  for (TextCell& cell : machine.text[text_rows - 1]) cell = {' ', default_text_attribute};
}

void line_feed() {
  if (machine.cursor_row + 1 < text_rows) {
    ++machine.cursor_row;
  } else {
    scroll_text_screen();
    if (machine.printed_rows > 0) --machine.printed_rows;
  }
}

// The BIOS teletype that DOS prints through: the character keeps the cell's colour.
void teletype(uint8_t byte) {
  switch (byte) {
    case '\r':
      machine.cursor_column = 0;
      return;
    case '\n':
      line_feed();
      return;
    case 0x08:
      if (machine.cursor_column > 0) --machine.cursor_column;
      return;
    case 0x07:
      return;  // the bell
    default:
      break;
  }
  machine.text[machine.cursor_row][machine.cursor_column].character = byte;
  if (machine.cursor_row >= machine.printed_rows) machine.printed_rows = machine.cursor_row + 1;
  if (++machine.cursor_column == text_columns) {
    machine.cursor_column = 0;
    line_feed();
  }
}

}  // namespace

void power_on(const Hooks& hooks) {
  for (uint8_t& byte : machine.graphics_memory) byte = 0;
  for (uint16_t i = 0; i < 64 * 3; ++i) machine.dac[i] = default_text_palette[i];
  for (uint16_t i = 64 * 3; i < dac_components; ++i) machine.dac[i] = 0;
  machine.mode = VideoMode::text_03h;
  machine.blink_enabled = true;
  clear_text_screen();
  machine.interrupts_enabled = true;
  machine.port_60 = 0;
  machine.keyboard_queued = 0;
  machine.extended_prefix = false;
  machine.bios_head = machine.bios_tail = 0;
  machine.adlib_fitted = true;
  adlib.reset();
  machine.timer_running = false;
  machine.timer_tick = nullptr;
  machine.timer_started = machine.timer_period = machine.timer_ticks = 0;
  machine.timer_tick_held = false;
  machine.now = 0;
  machine.retraces = machine.esc_tests = machine.dac_writes = 0;
  machine.exited = false;
  machine.exit_code = 0;
  machine.hooks = hooks;
}

void retrace() {
  const uint64_t at = uint64_t{machine.retraces + 1} * clock_units_per_retrace;
  // A tick may stop the timer (none of the intro's do); each is at its own time.
  while (machine.timer_running &&
         machine.timer_started + (machine.timer_ticks + 1) * machine.timer_period <= at) {
    ++machine.timer_ticks;
    machine.now = machine.timer_started + machine.timer_ticks * machine.timer_period;
    fire_timer_tick();
  }
  machine.now = at;
  ++machine.retraces;
}

void keyboard_sends(uint8_t byte) {
  if (machine.interrupts_enabled) {
    bios_keyboard_interrupt(byte);
  } else if (machine.keyboard_queued < keyboard_queue_capacity) {
    machine.keyboard_queue[machine.keyboard_queued++] = byte;
  }
}

uint16_t keystrokes_waiting() {
  return (machine.bios_tail + bios_buffer_capacity + 1 - machine.bios_head) %
         (bios_buffer_capacity + 1);
}

Keystroke keystroke_waiting(uint16_t oldest_first) {
  return machine.bios_buffer[(machine.bios_head + oldest_first) % (bios_buffer_capacity + 1)];
}

}  // namespace vpc

using vpc::machine;

void disable_interrupts() {
  machine.interrupts_enabled = false;
}

void enable_interrupts() {
  machine.interrupts_enabled = true;
  vpc::deliver_waiting_bytes();
  if (machine.timer_tick_held) {
    machine.timer_tick_held = false;
    if (machine.timer_running) machine.timer_tick();
  }
}

void set_graphics_mode() {
  for (uint8_t& byte : machine.graphics_memory) byte = 0;
  for (uint16_t i = 0; i < dac_components; ++i) machine.dac[i] = vpc::default_graphics_palette[i];
  machine.mode = vpc::VideoMode::graphics_13h;
}

void set_text_mode() {
  for (uint16_t i = 0; i < 64 * 3; ++i) machine.dac[i] = vpc::default_text_palette[i];
  machine.mode = vpc::VideoMode::text_03h;
  machine.blink_enabled = true;
  vpc::clear_text_screen();
}

void load_palette_block(uint8_t first, uint16_t count, const uint8_t* triples) {
  for (uint16_t i = 0; i < count * 3 && first * 3 + i < dac_components; ++i) {
    machine.dac[first * 3 + i] = triples[i] & 0x3F;
  }
}

void read_dac(uint8_t* components) {
  for (uint16_t i = 0; i < dac_components; ++i) components[i] = machine.dac[i];
}

void write_dac(const uint8_t* components) {
  for (uint16_t i = 0; i < dac_components; ++i) machine.dac[i] = components[i] & 0x3F;
  ++machine.dac_writes;
  if (machine.hooks.moment) machine.hooks.moment(machine.hooks.context, vpc::Moment::dac_write);
}

uint8_t read_scan_code() {
  ++machine.esc_tests;
  if (machine.hooks.moment) machine.hooks.moment(machine.hooks.context, vpc::Moment::esc_test);
  return machine.port_60;
}

uint16_t read_key() {
  // The Esc that ended the frame loop reached the BIOS with interrupts enabled, so the buffer is
  // never empty here: it holds that Esc, or it was full. Waiting is thus never needed.
  if (vpc::keystrokes_waiting() == 0) return 0;
  vpc::Keystroke oldest = machine.bios_buffer[machine.bios_head];
  machine.bios_head = (machine.bios_head + 1) % (vpc::bios_buffer_capacity + 1);
  return static_cast<uint16_t>(oldest.scan_code << 8 | oldest.ascii);
}

void print_text(const char* text) {
  uint32_t count = 0;
  while (text[count] != '$') ++count;
  if (machine.hooks.console) machine.hooks.console(machine.hooks.context, text, count);
  if (machine.mode != vpc::VideoMode::text_03h) return;
  for (uint32_t i = 0; i < count; ++i) vpc::teletype(static_cast<uint8_t>(text[i]));
}

void write_text_cells(const TextCells& screen) {
  if (machine.mode != vpc::VideoMode::text_03h) return;
  if (screen.bright_backgrounds) machine.blink_enabled = false;
  // Text memory holds the 2,000 cells of the screen (and pages beyond, which nobody shows).
  constexpr uint16_t screen_cells = vpc::text_rows * vpc::text_columns;
  const uint16_t shown = screen.count < screen_cells ? screen.count : screen_cells;
  for (uint16_t i = 0; i < shown; ++i) {
    machine.text[i / vpc::text_columns][i % vpc::text_columns] = {screen.cells[2 * i],
                                                                  screen.cells[2 * i + 1]};
  }
  machine.printed_rows = static_cast<uint8_t>((shown + vpc::text_columns - 1) / vpc::text_columns);
  // INT 10h AH=02h takes any position; one off the screen hides the cursor.
  machine.cursor_row = screen.cursor_row;
  machine.cursor_column = screen.cursor_column;
}

void opl_write(uint8_t reg, uint8_t value) {
  if (!machine.adlib_fitted) return;
  // What software reads back depends on the timers alone (02h to 04h); every other register is
  // for the sound, which the host makes from the hook's writes.
  if (reg >= 0x02 && reg <= 0x04) vpc::adlib.write(reg, value);
  if (machine.hooks.opl_write) {
    machine.hooks.opl_write(machine.hooks.context, vpc::sample_of_time(machine.now), reg, value);
  }
}

bool adlib_detect() {
  if (!machine.adlib_fitted) return false;  // nothing answers at 388h: the bus reads FFh
  constexpr uint8_t timer_control = 0x04, timer_1 = 0x02;
  constexpr uint8_t reset_timers = 0x60, reset_flags = 0x80, start_timer_1 = 0x21;
  constexpr uint8_t flags = 0xE0, timer_1_overflowed = 0xC0;
  opl_write(timer_control, reset_timers);
  opl_write(timer_control, reset_flags);
  const uint8_t before = vpc::adlib.status();
  opl_write(timer_1, 0xFF);
  opl_write(timer_control, start_timer_1);
  vpc::adlib.advance(8);  // 160 us: timer 1 counts 80 us a step, from FFh one step overflows it
  const uint8_t after = vpc::adlib.status();
  opl_write(timer_control, reset_timers);
  opl_write(timer_control, reset_flags);
  return (before & flags) == 0 && (after & flags) == timer_1_overflowed;
}

void start_music_timer(uint16_t ticks_per_second_x10, void (*tick)()) {
  machine.timer_running = true;
  machine.timer_tick = tick;
  machine.timer_started = machine.now;
  machine.timer_period = pit_divisor(ticks_per_second_x10) * vpc::clock_units_per_pit_clock;
  machine.timer_ticks = 0;
  machine.timer_tick_held = false;
}

void stop_music_timer() {
  machine.timer_running = false;
  machine.timer_tick_held = false;
}

void exit_program(uint8_t code) {
  machine.exited = true;
  machine.exit_code = code;
}
