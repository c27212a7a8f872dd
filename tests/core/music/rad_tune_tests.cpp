// Good and bad tunes: each refused with its reason, or played without reading outside its bytes
// (the sanitize preset checks every read) with a bounded number of writes each tick; and what the
// chip sees within a tick that its registers after it do not show.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"
#include "tests/core/music/rad_writer.h"
#include "tests/core/music/recording_chip.h"

namespace rad_test {
namespace {

Song small_song() {
  Song s;
  s.speed = 2;
  s.has_description = true;
  s.description =
      "A\x01"
      "B";
  s.instruments = {{1, test_instrument(1)}, {31, test_instrument(2)}};
  s.orders = {0, 1, 0x80};
  s.patterns.resize(2);
  s.patterns[0] = {{0, 0, 1, 4, 1, 0xc, 20}, {0, 8, 12, 3, 31, 0xa, 3}, {5, 4, 15, 0, 0}};
  s.patterns[1] = {{63, 2, 6, 2, 1, 3, 9}};
  return s;
}

// The tune's bytes in a buffer of exactly their size, so a read past the end is the sanitizer's
// to see.
struct Exact {
  explicit Exact(const std::vector<uint8_t>& bytes, size_t length)
      : data(new uint8_t[length == 0 ? 1 : length]), size(static_cast<uint32_t>(length)) {
    if (length != 0) std::memcpy(data.get(), bytes.data(), length);
  }
  std::unique_ptr<uint8_t[]> data;
  uint32_t size;
};

RadError read(const std::vector<uint8_t>& bytes, RadTune& tune) {
  return rad_read_tune(bytes.data(), static_cast<uint32_t>(bytes.size()), tune);
}

// A tune written, read back and started on a chip that keeps its registers.
struct Started {
  std::vector<uint8_t> bytes;
  RadTune tune;
  RecordingChip chip;
  RadPlayer player;
};

void start(const Song& song, Started& started) {
  started.bytes = write_rad(song);
  ASSERT_EQ(read(started.bytes, started.tune), RadError::none);
  rad_start(started.player, started.tune, RecordingChip::write, &started.chip);
}

// Plays a taken tune for a while: no tick may write more than every register once or twice.
void play_bounded(const RadTune& tune, int ticks) {
  RecordingChip chip;
  RadPlayer player;
  rad_start(player, tune, RecordingChip::write, &chip);
  for (int i = 0; i < ticks; ++i) {
    const long before = chip.writes;
    rad_tick(player);
    ASSERT_LE(chip.writes - before, 9 * 20) << "tick " << i;
  }
}

TEST(RadTune, ReadsTheHeaderDescriptionInstrumentsAndOrders) {
  const std::vector<uint8_t> bytes = write_rad(small_song());
  RadTune tune;
  ASSERT_EQ(read(bytes, tune), RadError::none);
  EXPECT_EQ(tune.initial_speed, 2);
  EXPECT_FALSE(tune.slow_timer);
  EXPECT_EQ(rad_ticks_per_second_x10(tune), 500);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + tune.description_at,
                        tune.description_length),
            "A\x01"
            "B");
  EXPECT_NE(tune.instrument_at[1], 0u);
  EXPECT_NE(tune.instrument_at[31], 0u);
  EXPECT_EQ(tune.instrument_at[2], 0u);
  EXPECT_EQ(bytes[tune.instrument_at[31] + 2], test_instrument(2)[2]);
  EXPECT_EQ(tune.order_count, 3);
  EXPECT_EQ(bytes[tune.orders_at + 2], 0x80);
  Song slow = small_song();
  slow.slow_timer = true;
  const std::vector<uint8_t> slow_bytes = write_rad(slow);
  ASSERT_EQ(read(slow_bytes, tune), RadError::none);
  EXPECT_EQ(rad_ticks_per_second_x10(tune), 182);
}

struct BadCase {
  const char* name;
  void (*bend)(std::vector<uint8_t>& bytes, const RadTune& good);
  RadError expected;
};

void PrintTo(const BadCase& c, std::ostream* out) {
  *out << c.name;
}

const BadCase bad_cases[] = {
    {"signature", [](auto& b, const auto&) { b[4] = 'B'; }, RadError::not_rad},
    {"rad2", [](auto& b, const auto&) { b[16] = 0x21; }, RadError::rad2_tune},
    {"version", [](auto& b, const auto&) { b[16] = 0x11; }, RadError::unknown_version},
    {"description_unended",
     [](auto& b, const auto& t) { b.resize(t.description_at + t.description_length); },
     RadError::truncated},
    {"instrument_number", [](auto& b, const auto& t) { b[t.instrument_at[31] - 1] = 32; },
     RadError::bad_instrument_number},
    {"empty_order_list", [](auto& b, const auto& t) { b[t.orders_at - 1] = 0; },
     RadError::empty_order_list},
    {"order_names_pattern_32", [](auto& b, const auto& t) { b[t.orders_at] = 32; },
     RadError::missing_pattern},
    {"jump_past_the_list", [](auto& b, const auto& t) { b[t.orders_at + 2] = 0x83; },
     RadError::jump_outside_order_list},
    {"jump_to_itself", [](auto& b, const auto& t) { b[t.orders_at] = 0x80; },
     RadError::order_list_loops},
    {"jumps_to_each_other",
     [](auto& b, const auto& t) {
       b[t.orders_at + 1] = 0x82;
       b[t.orders_at + 2] = 0x81;
     },
     RadError::order_list_loops},
    {"pattern_past_the_end",
     [](auto& b, const auto& t) {
       const uint32_t at = t.orders_at + t.order_count;
       b[at] = static_cast<uint8_t>(b.size());
       b[at + 1] = static_cast<uint8_t>(b.size() >> 8);
     },
     RadError::pattern_outside_file},
    {"pattern_cut_short", [](auto& b, const auto& t) { b.resize(t.pattern_at[1] + 2); },
     RadError::truncated_pattern},
    {"line_renumbered_still_plays", [](auto& b, const auto& t) { b[t.pattern_at[1]] = 0x80; },
     RadError::none},
    {"line_repeated",
     [](auto& b, const auto& t) {
       // Pattern 0's second line (5) renumbered as its first (0).
       b[t.pattern_at[0] + 9] = 0x80;
     },
     RadError::bad_line_number},
    {"channel_9", [](auto& b, const auto& t) { b[t.pattern_at[0] + 1] = 9; },
     RadError::bad_channel},
    {"channels_out_of_order", [](auto& b, const auto& t) { b[t.pattern_at[0] + 1] = 8; },
     RadError::bad_channel},
    {"note_13", [](auto& b, const auto& t) { b[t.pattern_at[0] + 2] = 0x4d; }, RadError::bad_note},
};

class BadTunes : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadTunes, AreRefusedWithTheirReason) {
  std::vector<uint8_t> bytes = write_rad(small_song());
  RadTune good;
  ASSERT_EQ(read(bytes, good), RadError::none);
  GetParam().bend(bytes, good);
  const Exact exact(bytes, bytes.size());
  RadTune tune;
  EXPECT_EQ(rad_read_tune(exact.data.get(), exact.size, tune), GetParam().expected);
  if (GetParam().expected == RadError::none) {
    play_bounded(tune, 500);
  } else {
    EXPECT_EQ(tune.bytes, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTunes, ::testing::ValuesIn(bad_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadTune, RefusesEveryTruncationOfAGoodTune) {
  const std::vector<uint8_t> bytes = write_rad(small_song());
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Exact exact(bytes, length);
    RadTune tune;
    const RadError error = rad_read_tune(exact.data.get(), exact.size, tune);
    // Cut before a pattern, the pattern's offset points past the end.
    EXPECT_TRUE(error == RadError::truncated || error == RadError::truncated_pattern ||
                error == RadError::pattern_outside_file)
        << static_cast<int>(error);
  }
}

TEST(RadTune, RefusesMoreThan64KiB) {
  std::vector<uint8_t> bytes = write_rad(small_song());
  bytes.resize(rad_max_tune_bytes, 0);
  RadTune tune;
  EXPECT_EQ(read(bytes, tune), RadError::none);
  bytes.push_back(0);
  EXPECT_EQ(read(bytes, tune), RadError::too_large);
}

// An instrument the tune does not define plays as silence: zeros, its volume 0.
TEST(RadPlayer, PlaysAnUndefinedInstrumentAsSilence) {
  Song s = small_song();
  s.patterns[0] = {{0, 3, 1, 4, 17}};
  Started p;
  ASSERT_NO_FATAL_FAILURE(start(s, p));
  rad_tick(p.player);
  EXPECT_EQ(p.chip.registers[0x40 + 8 + 3], 0x3f);  // channel 3's carrier: silent
  EXPECT_EQ(p.chip.registers[0x20 + 8], 0);
  EXPECT_EQ(p.chip.registers[0x60 + 8], 0);
}

// An empty pattern (offset 0) is 64 lines of nothing, entered from its start or by a break.
TEST(RadPlayer, BreaksIntoAnEmptyPatternAndPlaysOn) {
  Song s;
  s.speed = 1;
  s.instruments = {{1, test_instrument(1)}};
  s.orders = {0, 1, 0};
  s.patterns.resize(2);
  s.patterns[0] = {{0, 0, 1, 4, 1, 0xd, 60}};
  Started p;
  ASSERT_NO_FATAL_FAILURE(start(s, p));
  ASSERT_EQ(p.tune.pattern_at[1], 0u);
  rad_tick(p.player);
  EXPECT_EQ(p.player.order, 1);
  EXPECT_EQ(p.player.line, 60);
  for (int i = 0; i < 4; ++i) rad_tick(p.player);
  EXPECT_EQ(p.player.order, 2);
  EXPECT_EQ(p.player.line, 0);
  // Order 2 plays pattern 0 again, whose break goes on to order 0 by way of the list's end.
  rad_tick(p.player);
  EXPECT_EQ(p.player.order, 0);
  EXPECT_EQ(p.player.line, 60);
}

TEST(RadPlayer, KeysEveryChannelOffWhenStopped) {
  Started p;
  ASSERT_NO_FATAL_FAILURE(start(small_song(), p));
  rad_tick(p.player);
  ASSERT_NE(p.chip.registers[0xb0] & 0x20, 0);
  rad_stop(p.player);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(p.chip.registers[0xb0 + c] & 0x20, 0) << c;
}

// Every note restarts its channel's envelope: within the note's tick the chip sees the key go
// off and on again, which the registers left after the tick do not show, so the comparisons
// with adplug cannot see it either. A channel 4 note on line 0 sounds until line 2's entry.
TEST(RadPlayer, KeysANoteOffAndOnAgainSoItsEnvelopeStarts) {
  struct Case {
    const char* name;
    Note second;  // on line 2, channel 4
    uint8_t first_line_effect;
  };
  const Case cases[] = {
      {"the same instrument and pitch", {2, 4, 5, 3, 1, 0, 0}, 0},
      {"no instrument, the same pitch", {2, 4, 5, 3, 0, 0, 0}, 0},
      {"another instrument", {2, 4, 9, 2, 2, 0, 0}, 0},
      {"with a volume slide", {2, 4, 5, 3, 1, 0xa, 3}, 0},
      {"after a portamento", {2, 4, 5, 3, 0, 0, 0}, 1},
  };
  for (const Case& k : cases) {
    Song s;
    s.speed = 2;
    s.instruments = {{1, test_instrument(1)}, {2, test_instrument(2)}};
    s.orders = {0};
    s.patterns = {{{0, 4, 5, 3, 1, k.first_line_effect, 4}, k.second}};
    const std::vector<uint8_t> bytes = write_rad(s);
    RadTune tune;
    ASSERT_EQ(read(bytes, tune), RadError::none) << k.name;
    // The key of channel 4 as the chip sees it, and whether it went from off to on.
    struct KeyWatch {
      bool on = false;
      bool started = false;
      static void write(void* context, uint8_t reg, uint8_t value) {
        auto* w = static_cast<KeyWatch*>(context);
        if (reg != 0xb4) return;
        const bool on = (value & 0x20) != 0;
        if (on && !w->on) w->started = true;
        w->on = on;
      }
    } watch;
    RadPlayer player;
    rad_start(player, tune, KeyWatch::write, &watch);
    rad_tick(player);
    EXPECT_TRUE(watch.started) << k.name << ": the first note";
    for (int tick = 1; tick < 4; ++tick) {
      watch.started = false;
      rad_tick(player);
      EXPECT_FALSE(watch.started) << k.name << ": tick " << tick;
    }
    rad_tick(player);
    EXPECT_TRUE(watch.started) << k.name << ": the second note";
    EXPECT_TRUE(watch.on) << k.name;
  }
}

// 64 KiB of noise, some with a good header in front: refused, or played within its bytes.
TEST(RadTune, NoiseIsRefusedOrPlayedWithinItsBytes) {
  const std::vector<uint8_t> header = write_rad(small_song());
  std::mt19937 random(21);
  int taken = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bytes(rad_max_tune_bytes);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // From the signature alone up to the whole of the good tune, then noise.
    const size_t kept = round == 0 ? 0 : std::min(header.size(), static_cast<size_t>(round) * 8);
    std::copy(header.begin(), header.begin() + static_cast<long>(kept), bytes.begin());
    const Exact exact(bytes, bytes.size());
    RadTune tune;
    if (rad_read_tune(exact.data.get(), exact.size, tune) == RadError::none) {
      ++taken;
      play_bounded(tune, 2000);
    }
  }
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace rad_test
