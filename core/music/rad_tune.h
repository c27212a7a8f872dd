#pragma once

// A Reality AdLib Tracker tune, version 1, read from its bytes: the header, the description, the
// instruments, the order list and the 32 patterns of up to 64 lines by 9 channels. Reading checks
// every size and offset against the file and walks every pattern the order list plays, so the
// player can trust what it is given and never reads outside the bytes. The bytes stay the
// caller's and must outlive the tune.
//
// What the tracker itself could have saved plays: an instrument a pattern names but the tune
// does not define plays as silence (an instrument of zeros at volume 0), a pattern with offset 0
// as 64 empty lines, an effect version 1 does not have as none. What it could not have saved is
// refused, with one of the reasons below.

#include <cstdint>

constexpr uint32_t rad_max_tune_bytes = 65536;
constexpr uint8_t rad_channels = 9;
constexpr uint8_t rad_lines = 64;
constexpr uint8_t rad_patterns = 32;
constexpr uint8_t rad_instruments = 32;  // numbers 1 to 31; 0 means "none"
constexpr uint8_t rad_instrument_bytes = 11;
constexpr uint8_t rad_key_off = 15;

// Why a tune was refused; the host turns the code into one line.
enum class RadError : uint8_t {
  none,
  too_large,              // more than rad_max_tune_bytes
  not_rad,                // no "RAD by REALiTY!!" signature
  rad2_tune,              // version byte 21h: a RAD 2 tune
  unknown_version,        // any other version byte
  truncated,              // the file ends inside the header, description, instruments, order
                          // list or pattern offsets
  bad_instrument_number,  // an instrument numbered above 31
  empty_order_list,
  missing_pattern,  // an order entry naming a pattern above 31
  jump_outside_order_list,
  order_list_loops,      // jumps that lead only to jumps
  pattern_outside_file,  // a pattern's offset at or past the end
  truncated_pattern,     // the file ends inside a pattern
  bad_line_number,       // lines not in increasing order
  bad_channel,           // a channel above 8, or channels not increasing on a line
  bad_note,              // note 13 or 14, which the tracker cannot enter
};

struct RadTune {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint8_t initial_speed = 0;  // ticks per line; 0 plays as 256
  bool slow_timer = false;    // 18.2 ticks a second rather than 50
  // The description's bytes (before its zero), as stored: 01h starts a line, 02h to 1Fh are that
  // many spaces.
  uint32_t description_at = 0;
  uint32_t description_length = 0;
  // Where each instrument's 11 bytes are, 0 for one the tune does not define (it plays as an
  // instrument of zeros, as the tracker keeps an unused one).
  uint32_t instrument_at[rad_instruments] = {};
  uint32_t orders_at = 0;
  uint8_t order_count = 0;
  // Where each pattern's first line is, 0 for an empty pattern (64 lines of nothing).
  uint32_t pattern_at[rad_patterns] = {};
};

// Reads size bytes into tune; on a refusal tune is left empty and the reason returned.
[[nodiscard]] RadError rad_read_tune(const uint8_t* bytes, uint32_t size, RadTune& tune);

// The tune's tick rate in tenths of a hertz: 500, or 182 for a slow-timer tune.
uint16_t rad_ticks_per_second_x10(const RadTune& tune);
