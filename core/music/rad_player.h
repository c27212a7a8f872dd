#pragma once

// The RAD version 1 player: a tune read by rad_read_tune, played one tick at a time at the tune's
// rate (rad_ticks_per_second_x10), on an OPL2 reached only through the function the caller
// gives. All its state is the one struct; ticks cost a bounded amount of work whatever the tune.

#include <cstdint>

#include "core/music/rad_tune.h"

// One write to the chip: register, then value.
using RadOplWrite = void (*)(void* context, uint8_t reg, uint8_t value);

struct RadChannel {
  const uint8_t* instrument;  // its 11 bytes, as in the file; none before the first
  uint16_t frequency;         // the F-number, 10 bits
  uint8_t octave;             // the block, 0 to 7
  bool key_on;
  bool instrument_waiting;    // one given without a note: the next note keys on
  uint16_t target_frequency;  // where a tone slide goes
  uint8_t target_octave;
  uint8_t slide_speed;  // the tone slide's, kept from line to line
  uint8_t volume;       // 0 to 64
  uint8_t effect;       // this line's, 0 for none
  uint8_t parameter;
  // The instrument, a key-off, the frequency, the levels: what to write at the tick's end.
  uint8_t changed;
};

struct RadPlayer {
  const RadTune* tune;
  RadOplWrite write;
  void* context;
  uint16_t speed;       // ticks a line, 1 to 256
  uint16_t ticks_left;  // of the current line; 0 before the line is played
  uint8_t order;        // position in the order list
  uint8_t line;
  uint32_t cursor;  // the next line's bytes in the pattern, 0 when no more lines
  bool break_pending;
  uint8_t break_line;
  RadChannel channels[rad_channels];
  uint8_t registers[256];  // what the chip was last given, so that only changes are written
};

// Resets the chip's registers the player uses and sets up the first line of the first order. A
// refused tune (one rad_read_tune left empty) plays as silence.
void rad_start(RadPlayer& player, const RadTune& tune, RadOplWrite write, void* context);

// One tick: on a line's first tick its notes, instruments and effects, then every tick the
// slides. After the order list's last pattern the tune starts again from the first.
void rad_tick(RadPlayer& player);

// Every channel keyed off, for when the music stops; after rad_start.
void rad_stop(RadPlayer& player);
