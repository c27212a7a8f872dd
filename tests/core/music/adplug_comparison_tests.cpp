// The player against Debian's libadplug on the same bytes: after every tick the registers each
// leaves must be equal. adplug drives an OPL3 and puts each of the tune's channels on the second
// channel of an operator pair (tune channels 0 to 2 on the first register set's channels 3 to
// 5, the rest on the second set's 3 to 8), so the comparison looks for each of our channel's
// registers where adplug keeps it; its channel register also carries the OPL3's left and right
// output bits, which an OPL2 does not have.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"
#include "tests/core/music/adplug_reference.h"
#include "tests/core/music/rad_writer.h"
#include "tests/core/music/recording_chip.h"

namespace rad_test {
namespace {

constexpr uint8_t modulator_slots[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

struct Place {
  int ours;
  int adplugs;
  uint8_t mask;
};

std::vector<Place> compared_registers() {
  std::vector<Place> places = {{0x01, 0x01, 0xff}, {0x08, 0x08, 0xff}, {0xbd, 0xbd, 0xff}};
  for (int c = 0; c < 9; ++c) {
    const int bank = c < 3 ? 0 : 0x100;
    const int theirs = c < 3 ? c + 3 : c;
    for (int op = 0; op <= 3; op += 3) {
      for (int base : {0x20, 0x40, 0x60, 0x80, 0xe0}) {
        places.push_back(
            {base + modulator_slots[c] + op, bank + base + modulator_slots[theirs] + op, 0xff});
      }
    }
    places.push_back({0xa0 + c, bank + 0xa0 + theirs, 0xff});
    places.push_back({0xb0 + c, bank + 0xb0 + theirs, 0xff});
    places.push_back({0xc0 + c, bank + 0xc0 + theirs, 0x0f});
  }
  return places;
}

// The first difference, or an empty string.
std::string difference(const RecordingChip& ours, const Registers& adplugs) {
  static const std::vector<Place> places = compared_registers();
  for (const Place& p : places) {
    const int a = ours.registers[p.ours] & p.mask;
    const int b = adplugs[p.adplugs] & p.mask;
    if (a != b) {
      std::ostringstream out;
      out << std::hex << "register " << p.ours << ": ours " << a << ", adplug's " << b;
      return out.str();
    }
  }
  return {};
}

void expect_same_as_adplug(const Song& song, int ticks) {
  const std::vector<uint8_t> bytes = write_rad(song);
  const auto reference = adplug_play(bytes, ticks);
  ASSERT_TRUE(reference.has_value()) << "adplug did not play the tune (refused it or crashed)";
  RadTune tune;
  ASSERT_EQ(rad_read_tune(bytes.data(), static_cast<uint32_t>(bytes.size()), tune), RadError::none);
  EXPECT_EQ(rad_ticks_per_second_x10(tune),
            static_cast<int>(reference->ticks_per_second * 10 + 0.5f));
  RecordingChip chip;
  RadPlayer player;
  rad_start(player, tune, RecordingChip::write, &chip);
  ASSERT_EQ(difference(chip, reference->after_start), "") << "at the start";
  for (int tick = 0; tick < ticks; ++tick) {
    rad_tick(player);
    const std::string d = difference(chip, reference->after_tick[tick]);
    ASSERT_EQ(d, "") << "after tick " << tick + 1 << " (order " << int(player.order) << ", line "
                     << int(player.line) << ")";
  }
}

Song with_instruments(Song song) {
  for (uint8_t i = 1; i <= 6; ++i) song.instruments.push_back({i, test_instrument(i)});
  return song;
}

struct Case {
  const char* name;
  Song song;
  int ticks;
};

std::vector<Case> cases() {
  std::vector<Case> list;
  {
    Song s;
    s.speed = 2;
    s.orders = {0};
    // Every channel; additive and modulated instruments; an instrument alone, changing the
    // sound of a note that goes on; a note alone, keeping the instrument. (An instrument the
    // tune does not define is left out: adplug plays whatever its last tune left there.)
    s.patterns = {{{0, 0, 1, 4, 1},
                   {0, 1, 5, 3, 2},
                   {0, 2, 9, 2, 3},
                   {0, 3, 12, 5, 4},
                   {0, 4, 2, 1, 5},
                   {0, 5, 7, 6, 6},
                   {0, 6, 11, 0, 1},
                   {0, 7, 3, 7, 2},
                   {0, 8, 8, 4, 6},
                   {2, 0, 0, 0, 2},
                   {3, 1, 6, 3, 0},
                   {4, 2, 4, 4, 5},
                   {5, 8, 10, 5, 3}}};
    list.push_back({"notes_and_instruments", with_instruments(s), 20});
  }
  {
    Song s;
    s.speed = 3;
    s.orders = {0};
    // Up and down across octaves, and against the lowest and highest pitch.
    s.patterns = {{{0, 0, 1, 4, 1, 1, 5},
                   {1, 0, 0, 0, 0, 2, 20},
                   {3, 0, 0, 0, 0, 1, 60},
                   {6, 0, 0, 0, 0, 1, 0},
                   {0, 1, 1, 0, 2, 2, 99},
                   {0, 2, 12, 7, 3, 1, 99},
                   {2, 3, 12, 6, 4, 1, 99},
                   {4, 4, 1, 1, 5, 2, 45},
                   {8, 0, 15, 0, 0}}};
    list.push_back({"portamento", with_instruments(s), 30});
  }
  {
    Song s;
    s.speed = 3;
    s.orders = {0};
    // To a note above and below, across octaves, kept up with 3 00, then joined by a volume
    // slide; 5 with a note of its own.
    s.patterns = {{{0, 0, 1, 4, 1},
                   {1, 0, 6, 4, 0, 3, 10},
                   {3, 0, 0, 0, 0, 3, 0},
                   {4, 0, 1, 3, 0, 3, 40},
                   {6, 0, 0, 0, 0, 5, 3},
                   {7, 0, 12, 6, 0, 3, 99},
                   {9, 0, 0, 0, 0, 5, 0},
                   {10, 0, 4, 2, 0, 5, 55},
                   {0, 1, 5, 2, 2},
                   {1, 1, 5, 5, 0, 3, 30},
                   {5, 1, 0, 0, 0, 5, 10},
                   {8, 1, 2, 1, 0, 3, 0}}};
    list.push_back({"tone_slide", with_instruments(s), 40});
  }
  {
    Song s;
    s.speed = 2;
    s.orders = {0};
    // Set, slid down past silence and up past full, a new instrument back at full volume.
    s.patterns = {{{0, 0, 5, 3, 1, 0xc, 32},
                   {1, 0, 0, 0, 0, 0xa, 5},
                   {2, 0, 0, 0, 0, 0xa, 55},
                   {3, 0, 0, 0, 0, 0xc, 64},
                   {4, 0, 0, 0, 0, 0xc, 0},
                   {5, 0, 0, 0, 0, 0xc, 99},
                   {6, 0, 0, 0, 0, 0xa, 49},
                   {8, 0, 0, 0, 0, 0xa, 99},
                   {9, 0, 0, 0, 0, 0xa, 50},
                   {10, 0, 3, 4, 0, 0xc, 10},
                   {11, 0, 0, 0, 1},
                   {0, 1, 2, 4, 2, 0xc, 20},
                   {2, 1, 0, 0, 0, 0xa, 3},
                   {0, 2, 3, 4, 3, 0xa, 1}}};
    list.push_back({"volume", with_instruments(s), 30});
  }
  {
    Song s;
    s.speed = 4;
    s.orders = {0, 1, 2};
    // A speed change, a break to a line no pattern has (no break), a break into the next
    // pattern's middle, speed 0 (256 ticks a line), and a break on the last order, which goes
    // round to the first.
    s.patterns.resize(3);
    s.patterns[0] = {{0, 0, 1, 4, 1, 0xf, 2}, {0, 2, 0, 0, 0, 0xd, 64}, {1, 1, 3, 4, 2, 0xd, 5}};
    s.patterns[1] = {{4, 2, 1, 4, 3},
                     {5, 3, 1, 4, 1, 0xf, 0},
                     {6, 3, 2, 4, 1, 0xf, 1},
                     {7, 4, 2, 4, 1, 0xd, 62}};
    s.patterns[2] = {{61, 5, 2, 4, 2}, {62, 6, 2, 4, 4, 0xf, 3}, {63, 7, 9, 3, 5, 0xd, 0}};
    list.push_back({"pattern_break_and_speed", with_instruments(s), 280});
  }
  {
    Song s;
    s.speed = 0;
    // Speed 0 from the header: 256 ticks a line.
    s.orders = {0};
    s.patterns = {{{0, 0, 1, 4, 1, 1, 1}, {1, 1, 5, 4, 2}, {2, 2, 9, 4, 3}}};
    list.push_back({"initial_speed_0", with_instruments(s), 520});
  }
  {
    Song s;
    s.speed = 1;
    // Jumps forward over an order, back, and onto another jump.
    s.orders = {0, 0x83, 2, 1, 0x85, 0x81};
    s.patterns.resize(3);
    s.patterns[0] = {{0, 0, 1, 4, 1}, {1, 0, 0, 0, 0, 0xd, 0}};
    s.patterns[1] = {{0, 1, 3, 4, 2}, {1, 1, 0, 0, 0, 0xd, 1}};
    s.patterns[2] = {{0, 2, 5, 4, 3}, {2, 2, 0, 0, 0, 0xd, 0}};
    list.push_back({"order_jumps", with_instruments(s), 40});
  }
  {
    Song s;
    s.speed = 1;
    // Two whole patterns, one empty, then round to the start.
    s.orders = {0, 1};
    s.patterns.resize(2);
    s.patterns[0] = {{0, 0, 1, 4, 1}, {32, 1, 2, 4, 2}, {63, 2, 3, 4, 3, 1, 4}};
    list.push_back({"end_and_loop", with_instruments(s), 300});
  }
  {
    Song s;
    s.speed = 2;
    s.slow_timer = true;
    s.has_description = true;
    s.description = "Slow \x01\x05timer";
    s.orders = {0};
    s.patterns = {{{0, 0, 1, 4, 1, 1, 3}, {1, 0, 0, 0, 0, 0xa, 2}}};
    list.push_back({"slow_timer_with_description", with_instruments(s), 10});
  }
  return list;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class AgainstAdplug : public ::testing::TestWithParam<Case> {};

TEST_P(AgainstAdplug, LeavesTheSameRegistersAfterEveryTick) {
  expect_same_as_adplug(GetParam().song, GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Tunes, AgainstAdplug, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Tunes of random notes and effects, to reach what the hand-made ones do not; the same seeds
// every run.
Song random_song(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  Song s;
  s.speed = static_cast<uint8_t>(1 + pick(4));
  s.slow_timer = pick(2) != 0;
  for (uint8_t i = 1; i < 31; i += static_cast<uint8_t>(1 + pick(3))) {
    s.instruments.push_back({i, test_instrument(static_cast<uint8_t>(pick(256)))});
  }
  s.patterns.resize(4);
  for (auto& pattern : s.patterns) {
    for (int n = pick(80); n > 0; --n) {
      Note note;
      note.line = static_cast<uint8_t>(pick(2) ? pick(16) : pick(64));
      note.channel = static_cast<uint8_t>(pick(9));
      const int kind = pick(10);
      note.note = static_cast<uint8_t>(kind < 7 ? 1 + pick(12) : kind < 8 ? 15 : 0);
      note.octave = static_cast<uint8_t>(pick(8));
      note.instrument =
          pick(3) == 0
              ? s.instruments[static_cast<size_t>(pick(static_cast<int>(s.instruments.size())))]
                    .first
              : 0;
      static constexpr uint8_t effects[] = {0, 1,   2, 3, 5, 0xa, 0xc, 0xd, 0xf, 0,
                                            3, 0xa, 4, 6, 7, 8,   9,   0xb, 0xe};
      note.effect = effects[pick(sizeof effects)];
      note.parameter = static_cast<uint8_t>(note.effect == 0xd   ? pick(72)
                                            : note.effect == 0xf ? pick(5)
                                                                 : pick(100));
      // A key-off as a tone slide's target sends adplug's slide to a pitch past its table.
      if (note.effect == 3 && note.note == 15) note.note = 0;
      bool taken = false;
      for (const Note& other : pattern)
        taken |= other.line == note.line && other.channel == note.channel;
      if (!taken) pattern.push_back(note);
    }
  }
  // adplug crashes on a break into an empty pattern (offset 0), so none is empty here: an
  // entry of nothing on the last line changes nothing. (The player's own tests break into one.)
  for (auto& pattern : s.patterns) {
    bool last_line_taken = false;
    for (const Note& n : pattern) last_line_taken |= n.line == 63;
    if (!last_line_taken) pattern.push_back({63, 8, 0, 0, 0});
  }
  // adplug starts a channel's pitch, instrument and tone slide from whatever its memory held,
  // so the first order gives every channel a note, an instrument and a slide's target and
  // speed, then breaks to the tune proper.
  s.patterns.emplace_back();
  for (uint8_t c = 0; c < 9; ++c) {
    s.patterns.back().push_back({0, c, 1, 4, s.instruments[0].first});
    s.patterns.back().push_back({1, c, 1, 4, 0, 3, 1});
  }
  s.patterns.back().push_back({2, 0, 0, 0, 0, 0xd, 0});
  s.orders.push_back(4);
  for (int n = 1 + pick(6); n > 0; --n) s.orders.push_back(static_cast<uint8_t>(pick(4)));
  if (pick(2))
    s.orders.push_back(static_cast<uint8_t>(0x80 | pick(static_cast<int>(s.orders.size()))));
  return s;
}

TEST(AgainstAdplugRandom, LeavesTheSameRegistersAfterEveryTick) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_same_as_adplug(random_song(seed), 600);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace rad_test
