#include "core/music/rad_tune.h"

namespace {

constexpr uint8_t signature[16] = {'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R',
                                   'E', 'A', 'L', 'i', 'T', 'Y', '!', '!'};
constexpr uint8_t version_1 = 0x10;
constexpr uint8_t version_2 = 0x21;
constexpr uint8_t description_follows = 0x80;
constexpr uint8_t slow_timer_bit = 0x40;
constexpr uint8_t speed_bits = 0x1f;
constexpr uint8_t order_jump = 0x80;
constexpr uint8_t last_entry = 0x80;

// The file as read so far: every byte taken is checked against the end first.
struct Reader {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t at;

  bool has(uint32_t count) const { return count <= size - at; }
  uint8_t take() { return bytes[at++]; }
};

RadError check_pattern(const uint8_t* bytes, uint32_t size, uint32_t offset) {
  if (offset >= size) return RadError::pattern_outside_file;
  Reader in{bytes, size, offset};
  int previous_line = -1;
  for (;;) {
    if (!in.has(1)) return RadError::truncated_pattern;
    const uint8_t line_byte = in.take();
    const int line = line_byte & (rad_lines - 1);
    if (line <= previous_line) return RadError::bad_line_number;
    previous_line = line;
    int previous_channel = -1;
    for (;;) {
      if (!in.has(3)) return RadError::truncated_pattern;
      const uint8_t channel_byte = in.take();
      const int channel = channel_byte & 0x0f;
      if (channel >= rad_channels || channel <= previous_channel) return RadError::bad_channel;
      previous_channel = channel;
      const uint8_t note = in.take() & 0x0f;
      if (note == 13 || note == 14) return RadError::bad_note;
      if ((in.take() & 0x0f) != 0) {
        if (!in.has(1)) return RadError::truncated_pattern;
        in.take();
      }
      if (channel_byte & last_entry) break;
    }
    if (line_byte & last_entry) return RadError::none;
  }
}

RadError read(const uint8_t* bytes, uint32_t size, RadTune& tune) {
  if (size > rad_max_tune_bytes) return RadError::too_large;
  for (uint32_t i = 0; i < sizeof signature; ++i) {
    if (i == size) return RadError::truncated;
    if (bytes[i] != signature[i]) return RadError::not_rad;
  }
  Reader in{bytes, size, sizeof signature};
  if (!in.has(1)) return RadError::truncated;
  const uint8_t version = in.take();
  if (version == version_2) return RadError::rad2_tune;
  if (version != version_1) return RadError::unknown_version;
  if (!in.has(1)) return RadError::truncated;
  const uint8_t flags = in.take();
  tune.initial_speed = flags & speed_bits;
  tune.slow_timer = (flags & slow_timer_bit) != 0;

  if (flags & description_follows) {
    tune.description_at = in.at;
    for (;;) {
      if (!in.has(1)) return RadError::truncated;
      if (in.take() == 0) break;
    }
    tune.description_length = in.at - 1 - tune.description_at;
  }

  for (;;) {
    if (!in.has(1)) return RadError::truncated;
    const uint8_t number = in.take();
    if (number == 0) break;
    if (number >= rad_instruments) return RadError::bad_instrument_number;
    if (!in.has(rad_instrument_bytes)) return RadError::truncated;
    tune.instrument_at[number] = in.at;
    in.at += rad_instrument_bytes;
  }

  if (!in.has(1)) return RadError::truncated;
  tune.order_count = in.take();
  if (!in.has(tune.order_count)) return RadError::truncated;
  tune.orders_at = in.at;
  in.at += tune.order_count;

  if (!in.has(2 * rad_patterns)) return RadError::truncated;
  for (uint32_t& at : tune.pattern_at) at = in.take() | static_cast<uint32_t>(in.take()) << 8;

  if (tune.order_count == 0) return RadError::empty_order_list;
  const uint8_t* orders = bytes + tune.orders_at;
  for (uint32_t i = 0; i < tune.order_count; ++i) {
    if (orders[i] & order_jump) {
      if ((orders[i] & ~order_jump) >= tune.order_count) return RadError::jump_outside_order_list;
    } else if (orders[i] >= rad_patterns) {
      return RadError::missing_pattern;
    }
  }
  // From every entry, jumps must reach a pattern within as many steps as there are entries; the
  // player follows them on the same terms.
  uint32_t checked = 0;  // one bit a pattern
  for (uint32_t i = 0; i < tune.order_count; ++i) {
    uint32_t position = i;
    for (uint32_t step = 0; step < tune.order_count && (orders[position] & order_jump); ++step) {
      position = orders[position] & ~order_jump;
    }
    if (orders[position] & order_jump) return RadError::order_list_loops;
    const uint8_t pattern = orders[position];
    const uint32_t at = tune.pattern_at[pattern];
    if (at != 0 && !(checked & 1u << pattern)) {
      checked |= 1u << pattern;
      const RadError error = check_pattern(bytes, size, at);
      if (error != RadError::none) return error;
    }
  }
  return RadError::none;
}

}  // namespace

RadError rad_read_tune(const uint8_t* bytes, uint32_t size, RadTune& tune) {
  tune = RadTune{};
  const RadError error = read(bytes, size, tune);
  if (error != RadError::none) {
    tune = RadTune{};
    return error;
  }
  tune.bytes = bytes;
  tune.size = size;
  return RadError::none;
}

uint16_t rad_ticks_per_second_x10(const RadTune& tune) {
  return tune.slow_timer ? 182 : 500;
}
