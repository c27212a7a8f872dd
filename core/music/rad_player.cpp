#include "core/music/rad_player.h"

namespace {

// The F-numbers of C# to C, the tracker's notes 1 to 12.
constexpr uint16_t note_frequencies[12] = {0x16b, 0x181, 0x198, 0x1b0, 0x1ca, 0x1e5,
                                           0x202, 0x220, 0x241, 0x263, 0x287, 0x2ae};
// A slide keeps the F-number within one octave's span and moves the block instead.
constexpr uint16_t lowest_frequency = 0x156;
constexpr uint16_t highest_frequency = 0x2ae;
constexpr uint16_t octave_span = highest_frequency - lowest_frequency;
constexpr uint8_t highest_octave = 7;
// The first operator (the modulator) of each channel; the carrier is 3 further.
constexpr uint8_t modulator_slots[rad_channels] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr uint8_t carrier_offset = 3;
constexpr uint8_t full_volume = 64;
constexpr uint8_t max_level = 63;
constexpr uint8_t key_on_bit = 0x20;
constexpr uint8_t order_jump = 0x80;
constexpr uint8_t last_entry = 0x80;
constexpr uint8_t volume_slide_up_from = 50;
// RadChannel::changed: what goes to the chip at the end of the tick, in this order.
constexpr uint8_t instrument_changed = 4;
constexpr uint8_t key_off_first = 8;  // a note played on a sounding one
constexpr uint8_t frequency_changed = 1;
constexpr uint8_t levels_changed = 2;

enum Effect : uint8_t {
  portamento_up = 1,
  portamento_down = 2,
  tone_slide = 3,
  tone_slide_volume_slide = 5,
  volume_slide = 0xa,
  set_volume = 0xc,
  pattern_break = 0xd,
  set_speed = 0xf,
};

// The registers of an instrument the tune leaves undefined.
constexpr uint8_t no_instrument[rad_instrument_bytes] = {};

// The instrument's bytes by register: carrier and modulator alternate for 20h to 80h.
enum InstrumentByte : uint8_t {
  carrier_20 = 0,
  modulator_20 = 1,
  carrier_40 = 2,
  modulator_40 = 3,
  carrier_60 = 4,
  modulator_60 = 5,
  carrier_80 = 6,
  modulator_80 = 7,
  feedback_connection = 8,
  carrier_e0 = 9,
  modulator_e0 = 10,
};

void put_now(RadPlayer& p, unsigned reg, uint8_t value) {
  p.registers[reg] = value;
  p.write(p.context, static_cast<uint8_t>(reg), value);
}

// A register goes to the chip only when its value changes: on a real AdLib every write waits on
// the chip, and a line that plays a channel's instrument again mostly writes what is there.
void put(RadPlayer& p, unsigned reg, uint8_t value) {
  if (p.registers[reg] != value) put_now(p, reg, value);
}

// The total level for an operator's own level at the channel's volume: 0 is loudest, 63 silent.
uint8_t scaled_level(uint8_t level_byte, uint8_t volume) {
  // At full volume, as every instrument starts, the instrument's own level, without the multiply.
  if (volume == full_volume) return level_byte;
  const uint8_t level = level_byte & max_level;
  const uint8_t attenuation = static_cast<uint8_t>(max_level - ((max_level - level) * volume >> 6));
  return static_cast<uint8_t>((level_byte & ~max_level) | attenuation);
}

// The carrier always follows the volume; the modulator too when the two are added rather than
// one modulating the other, since then both are heard.
void put_levels(RadPlayer& p, uint8_t channel) {
  const RadChannel& c = p.channels[channel];
  if (c.instrument == nullptr) return;
  const uint8_t slot = modulator_slots[channel];
  put(p, 0x40 + slot + carrier_offset, scaled_level(c.instrument[carrier_40], c.volume));
  if (c.instrument[feedback_connection] & 1) {
    put(p, 0x40 + slot, scaled_level(c.instrument[modulator_40], c.volume));
  }
}

// Inline in the tick, where it runs for every channel whose pitch moved.
[[gnu::always_inline]] inline void put_frequency(RadPlayer& p, uint8_t channel) {
  const RadChannel& c = p.channels[channel];
  put(p, 0xa0 + channel, static_cast<uint8_t>(c.frequency));
  put(p, 0xb0 + channel,
      static_cast<uint8_t>((c.key_on ? key_on_bit : 0) | c.octave << 2 | c.frequency >> 8));
}

// Inline in the tick's loop over channels, which keeps few values live around its writes (calls
// the compiler knows nothing of); in the loop over the line's entries every write saved and
// restored that loop's many.
[[gnu::always_inline]] inline void write_instrument(RadPlayer& p, uint8_t channel,
                                                    const uint8_t* i) {
  const uint8_t m = modulator_slots[channel];
  const uint8_t k = m + carrier_offset;
  put(p, 0x20 + m, i[modulator_20]);
  put(p, 0x20 + k, i[carrier_20]);
  // The levels that follow the volume go out at the end of the tick.
  if (!(i[feedback_connection] & 1)) put(p, 0x40 + m, i[modulator_40]);
  put(p, 0x60 + m, i[modulator_60]);
  put(p, 0x60 + k, i[carrier_60]);
  put(p, 0x80 + m, i[modulator_80]);
  put(p, 0x80 + k, i[carrier_80]);
  put(p, 0xc0 + channel, i[feedback_connection]);
  put(p, 0xe0 + m, i[modulator_e0]);
  put(p, 0xe0 + k, i[carrier_e0]);
}

void load_instrument(RadPlayer& p, uint8_t channel, uint8_t number) {
  const RadTune& tune = *p.tune;
  RadChannel& c = p.channels[channel];
  const uint32_t at = tune.instrument_at[number];
  // One the tune leaves undefined is silence: zeros, at volume 0.
  const uint8_t* i = at != 0 ? tune.bytes + at : no_instrument;
  c.volume = at != 0 ? full_volume : 0;
  c.changed |= levels_changed;
  // The channel's operators hold what only this function writes to them: the same instrument
  // again needs only its volume.
  if (c.instrument == i) return;
  c.instrument = i;
  c.changed |= instrument_changed;
}

// Pitch as one number, so a slide can tell which way its target lies across octaves.
int pitch(uint8_t octave, uint16_t frequency) {
  return octave << 10 | frequency;
}

// Back within the octave's span after a slide, moving the block, or held at the lowest or the
// highest pitch. Both ends are checked whichever way the slide went: a channel that has never
// played a note starts below the span.
[[gnu::always_inline]] inline void keep_in_span(RadChannel& c) {
  if (c.frequency > highest_frequency) {
    if (c.octave < highest_octave) {
      c.frequency = static_cast<uint16_t>(c.frequency - octave_span);
      ++c.octave;
    } else {
      c.frequency = highest_frequency;
    }
  } else if (c.frequency < lowest_frequency) {
    if (c.octave > 0) {
      c.frequency = static_cast<uint16_t>(c.frequency + octave_span);
      --c.octave;
    } else {
      c.frequency = lowest_frequency;
    }
  }
}

void slide_up(RadChannel& c, uint8_t amount) {
  c.frequency = static_cast<uint16_t>(c.frequency + amount);
  keep_in_span(c);
}

void slide_down(RadChannel& c, uint8_t amount) {
  c.frequency = c.frequency > amount ? static_cast<uint16_t>(c.frequency - amount) : 0;
  keep_in_span(c);
}

[[gnu::always_inline]] inline void slide_to_target(RadPlayer& p, uint8_t channel) {
  RadChannel& c = p.channels[channel];
  const int target = pitch(c.target_octave, c.target_frequency);
  const int now = pitch(c.octave, c.frequency);
  if (now == target) return;
  if (now < target) {
    slide_up(c, c.slide_speed);
    if (pitch(c.octave, c.frequency) >= target) {
      c.octave = c.target_octave;
      c.frequency = c.target_frequency;
    }
  } else {
    slide_down(c, c.slide_speed);
    if (pitch(c.octave, c.frequency) <= target) {
      c.octave = c.target_octave;
      c.frequency = c.target_frequency;
    }
  }
  c.changed |= frequency_changed;
}

[[gnu::always_inline]] inline void slide_volume(RadPlayer& p, uint8_t channel, uint8_t parameter) {
  RadChannel& c = p.channels[channel];
  const uint8_t before = c.volume;
  if (parameter < volume_slide_up_from) {
    c.volume = parameter >= c.volume ? 0 : static_cast<uint8_t>(c.volume - parameter);
  } else if (parameter > volume_slide_up_from) {
    const int up = c.volume + parameter - volume_slide_up_from;
    c.volume = up > full_volume ? full_volume : static_cast<uint8_t>(up);
  }
  if (c.volume != before) c.changed |= levels_changed;
}

// What runs on every tick of a line, its first included.
void run_effect(RadPlayer& p, uint8_t channel) {
  RadChannel& c = p.channels[channel];
  switch (c.effect) {
    case portamento_up:
      if (c.parameter == 0) return;
      slide_up(c, c.parameter);
      c.changed |= frequency_changed;
      return;
    case portamento_down:
      if (c.parameter == 0) return;
      slide_down(c, c.parameter);
      c.changed |= frequency_changed;
      return;
    case tone_slide:
      slide_to_target(p, channel);
      return;
    case tone_slide_volume_slide:
      slide_to_target(p, channel);
      slide_volume(p, channel, c.parameter);
      return;
    case volume_slide:
      slide_volume(p, channel, c.parameter);
      return;
    default:
      return;
  }
}

void play_entry(RadPlayer& p, uint8_t channel, uint8_t note_byte, uint8_t effect_byte,
                uint8_t parameter) {
  RadChannel& c = p.channels[channel];
  const uint8_t note = note_byte & 0x0f;
  const uint8_t octave = (note_byte >> 4) & 7;
  const uint8_t instrument = static_cast<uint8_t>((note_byte & 0x80) >> 3 | effect_byte >> 4);
  c.effect = effect_byte & 0x0f;
  c.parameter = parameter;
  // A tone slide keeps the sound it slides; its instrument is not loaded.
  const bool loads = instrument != 0 && c.effect != tone_slide;
  if (loads) load_instrument(p, channel, instrument);
  // A note with no instrument changes the pitch of what sounds, or of the silence after a
  // key-off: only an instrument keys a note on, one on the note's line or one given alone on an
  // earlier line.
  if (loads && (note == 0 || note == rad_key_off)) c.instrument_waiting = true;
  if (c.effect == tone_slide) {
    // The note names where the slide goes; a key-off there names nowhere and changes nothing.
    if (note != 0 && note != rad_key_off) {
      c.target_frequency = note_frequencies[note - 1];
      c.target_octave = octave;
    }
  } else if (note == rad_key_off) {
    c.key_on = false;
    c.changed |= frequency_changed;
  } else if (note != 0) {
    // Keyed off first, so that the chip starts the note's envelope again.
    if (c.key_on) c.changed |= key_off_first;
    c.frequency = note_frequencies[note - 1];
    c.octave = octave;
    c.key_on = loads || c.instrument_waiting || c.key_on;
    c.instrument_waiting = false;
    c.changed |= frequency_changed;
  }
  switch (c.effect) {
    case tone_slide:
    case tone_slide_volume_slide:
      if (parameter != 0) c.slide_speed = parameter;
      break;
    case set_volume:
      c.volume = parameter > full_volume ? full_volume : parameter;
      c.changed |= levels_changed;
      break;
    case pattern_break:
      // To a line the next pattern has; any other is no break at all.
      if (parameter < rad_lines) {
        p.break_pending = true;
        p.break_line = parameter;
      }
      break;
    case set_speed:
      p.speed = parameter != 0 ? parameter : 256;
      break;
    default:
      break;
  }
}

uint8_t byte_at(const RadTune& tune, uint32_t at) {
  return at < tune.size ? tune.bytes[at] : 0;
}

// The length of one channel entry in a pattern, from its bytes.
uint32_t entry_length(const RadTune& tune, uint32_t at) {
  return (byte_at(tune, at + 2) & 0x0f) != 0 ? 4 : 3;
}

// Past the current line's entries to the next line, or 0 after the pattern's last line.
uint32_t skip_line(const RadTune& tune, uint32_t at) {
  const uint8_t line_byte = byte_at(tune, at);
  ++at;
  // The reader saw to it that a line holds at most one entry a channel.
  for (uint8_t entries = 0; entries < rad_channels; ++entries) {
    const uint8_t channel_byte = byte_at(tune, at);
    at += entry_length(tune, at);
    if (channel_byte & last_entry) break;
  }
  return (line_byte & last_entry) || at >= tune.size ? 0 : at;
}

// The order list's entry at position, through its jumps; past the end is the start again.
void enter_order(RadPlayer& p, uint32_t position, uint8_t line) {
  const RadTune& tune = *p.tune;
  const uint8_t* orders = tune.bytes + tune.orders_at;
  if (position >= tune.order_count) position = 0;
  for (uint32_t step = 0; step < tune.order_count && (orders[position] & order_jump); ++step) {
    position = orders[position] & ~order_jump;
  }
  p.order = static_cast<uint8_t>(position);
  p.line = line;
  const uint8_t pattern = orders[position] & (rad_patterns - 1);
  p.cursor = tune.pattern_at[pattern];
  while (p.cursor != 0 && (byte_at(tune, p.cursor) & (rad_lines - 1)) < line) {
    p.cursor = skip_line(tune, p.cursor);
  }
}

void play_line(RadPlayer& p) {
  const RadTune& tune = *p.tune;
  for (RadChannel& c : p.channels) c.effect = 0;
  if (p.cursor == 0) return;
  const uint8_t line_byte = byte_at(tune, p.cursor);
  if ((line_byte & (rad_lines - 1)) != p.line) return;
  uint32_t at = p.cursor + 1;
  const uint8_t* bytes = tune.bytes;
  for (uint8_t entries = 0; entries < rad_channels; ++entries) {
    // The reader saw every entry whole; this only keeps a wrong tune from reading past the end.
    if (tune.size - at < 3) break;
    const uint8_t channel_byte = bytes[at];
    const uint8_t note_byte = bytes[at + 1];
    const uint8_t effect_byte = bytes[at + 2];
    at += 3;
    uint8_t parameter = 0;
    if ((effect_byte & 0x0f) != 0 && at < tune.size) parameter = bytes[at++];
    const uint8_t channel = channel_byte & 0x0f;
    if (channel < rad_channels) play_entry(p, channel, note_byte, effect_byte, parameter);
    if (channel_byte & last_entry) break;
  }
  p.cursor = (line_byte & last_entry) || at >= tune.size ? 0 : at;
}

}  // namespace

void rad_start(RadPlayer& player, const RadTune& tune, RadOplWrite write, void* context) {
  player = RadPlayer{};
  player.tune = &tune;
  player.write = write;
  player.context = context;
  player.speed = tune.initial_speed != 0 ? tune.initial_speed : 256;
  for (RadChannel& c : player.channels) c.volume = full_volume;
  // Waveform select on, so the instruments' waveforms sound; no rhythm mode, no CSM.
  put_now(player, 0x01, 0x20);
  put_now(player, 0x08, 0);
  put_now(player, 0xbd, 0);
  for (uint8_t channel = 0; channel < rad_channels; ++channel) {
    for (uint8_t slot = modulator_slots[channel]; slot <= modulator_slots[channel] + carrier_offset;
         slot += carrier_offset) {
      put_now(player, 0x20 + slot, 0);
      put_now(player, 0x40 + slot, 0);
      // The fastest release, so nothing left sounding from before rings on.
      put_now(player, 0x60 + slot, 0xff);
      put_now(player, 0x80 + slot, 0xff);
      put_now(player, 0xe0 + slot, 0);
    }
    put_now(player, 0xa0 + channel, 0);
    put_now(player, 0xb0 + channel, 0);
    put_now(player, 0xc0 + channel, 0);
  }
  if (tune.bytes == nullptr || tune.order_count == 0) return;
  enter_order(player, 0, 0);
}

void rad_tick(RadPlayer& player) {
  if (player.tune == nullptr || player.tune->bytes == nullptr) return;
  if (player.ticks_left == 0) {
    play_line(player);
    player.ticks_left = player.speed;
  }
  for (uint8_t channel = 0; channel < rad_channels; ++channel) {
    run_effect(player, channel);
    // What the line and the effects changed, once each, however often it changed. The line's
    // entries only change the channels' state, so that its loop makes no calls, around which the
    // compiler would keep its values in memory.
    RadChannel& c = player.channels[channel];
    if (c.changed & instrument_changed) write_instrument(player, channel, c.instrument);
    if (c.changed & key_off_first) put(player, 0xb0 + channel, 0);
    if (c.changed & frequency_changed) put_frequency(player, channel);
    if (c.changed & levels_changed) put_levels(player, channel);
    c.changed = 0;
  }
  if (--player.ticks_left != 0) return;
  if (player.break_pending) {
    player.break_pending = false;
    enter_order(player, player.order + 1u, player.break_line);
  } else if (player.line + 1 < rad_lines) {
    ++player.line;
  } else {
    enter_order(player, player.order + 1u, 0);
  }
}

void rad_stop(RadPlayer& player) {
  if (player.write == nullptr) return;
  for (uint8_t channel = 0; channel < rad_channels; ++channel) {
    player.channels[channel].key_on = false;
    put_frequency(player, channel);
  }
}
