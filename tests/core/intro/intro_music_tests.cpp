// A board's tune in the whole intro on the virtual PC: when it starts, when its ticks come, what
// the chip holds at every frame, how Esc ends it, and that nothing of it reaches the pictures.
// Each run in a fresh process; the tune's expected writes from the same player driven directly.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/intro/intro.h"
#include "core/music/music.h"
#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"
#include "core/palette/palette.h"
#include "core/platform/platform.h"
#include "tests/helpers/frame_hash.h"
#include "tests/helpers/isolated.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

using Registers = std::array<uint8_t, 256>;

constexpr uint32_t esc_frame = 300;  // about 4.3 s: some 214 ticks at 50 Hz, 78 at 18.2 Hz
constexpr uint32_t most_writes = 8192;
constexpr uint32_t most_pictures = esc_frame + fade_frames;

struct Write {
  uint64_t sample;
  uint8_t reg, value;
  uint32_t esc_tests, dac_writes;  // how far the intro had come
  bool colours_read;               // read_palette had taken the loaded colours
};

struct Run {
  uint32_t write_count;
  Write writes[most_writes];
  uint32_t pictures;
  uint64_t hashes[most_pictures];
  Registers at_esc_test[esc_frame + 1];  // the chip's registers at each frame's end
  bool exited;
};

std::vector<uint8_t> fixture_tune(const char* name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/music/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Machine {
  Run* run;
  Registers registers{};
};

void on_write(void* context, uint64_t sample, uint8_t reg, uint8_t value) {
  auto* m = static_cast<Machine*>(context);
  Run& r = *m->run;
  m->registers[reg] = value;
  bool colours_read = false;
  for (uint32_t i = 0; i < dac_components; ++i) colours_read |= palette_buffer[i] != 0;
  for (uint32_t i = 0; i < dac_components; ++i)
    colours_read &= palette_buffer[i] == (vpc::machine.dac[i] & 0x3F);
  if (r.write_count < most_writes) {
    r.writes[r.write_count] = {
        sample, reg, value, vpc::machine.esc_tests, vpc::machine.dac_writes, colours_read};
  }
  ++r.write_count;
}

void on_moment(void* context, vpc::Moment moment) {
  auto* m = static_cast<Machine*>(context);
  Run& r = *m->run;
  if (moment == vpc::Moment::esc_test && vpc::machine.esc_tests <= esc_frame)
    r.at_esc_test[vpc::machine.esc_tests] = m->registers;
  static vpc::Picture picture;
  vpc::take_picture(picture);
  if (r.pictures < most_pictures) r.hashes[r.pictures] = frame_hash(vpc::view_of(picture));
  ++r.pictures;
}

// The intro from power on, Esc during frame esc_frame, with the tune (none if empty) and with or
// without an AdLib fitted.
std::unique_ptr<Run> run_intro(const std::vector<uint8_t>& tune, bool adlib) {
  return in_fresh_process<Run>([&](Run& r) {
    Machine machine{&r};
    vpc::Hooks hooks;
    hooks.context = &machine;
    hooks.opl_write = on_write;
    hooks.moment = on_moment;
    vpc::power_on(hooks);
    vpc::machine.adlib_fitted = adlib;
    intro_music = {tune.data(), static_cast<uint32_t>(tune.size())};
    start_intro();
    while (resume_sequence()) {
      vpc::retrace();
      if (vpc::machine.retraces == esc_frame) vpc::keyboard_sends(0x01);
    }
    r.exited = vpc::machine.exited;
  });
}

// The tune's writes as its player makes them when driven directly: those of its start (tick 0)
// and of each tick, then those of its stop, each with the tick it came in.
struct PlayerWrite {
  uint32_t tick;
  uint8_t reg, value;
  bool operator==(const PlayerWrite&) const = default;
};

struct Direct {
  std::vector<PlayerWrite> writes;
  uint32_t tick = 0;
  Registers registers{};
};

void direct_write(void* context, uint8_t reg, uint8_t value) {
  auto* d = static_cast<Direct*>(context);
  d->writes.push_back({d->tick, reg, value});
  d->registers[reg] = value;
}

// Samples and times from the PC's own clocks: the PIT's 14.31818 MHz over 12, the VGA's
// 25.175 MHz over 800 x 449 dots, and the chip's 49,716 samples a second.
using Wide = unsigned __int128;
uint64_t sample_of_tick(uint32_t tick, uint32_t divisor) {
  return static_cast<uint64_t>(Wide{tick} * divisor * 12 * 49716 / 14318180);
}
uint64_t sample_of_retrace(uint32_t retrace) {
  return static_cast<uint64_t>(Wide{retrace} * 800 * 449 * 49716 / 25175000);
}
// Ticks at or before the retrace.
uint32_t ticks_by_retrace(uint32_t retrace, uint32_t divisor) {
  return static_cast<uint32_t>(Wide{retrace} * 800 * 449 * 14318180 /
                               (Wide{divisor} * 12 * 25175000));
}

bool is_timer_register(uint8_t reg) {
  return reg >= 0x02 && reg <= 0x04;
}

struct TuneCase {
  const char* file;
  uint32_t pit_divisor;  // 1,193,182 Hz over 50, or the BIOS's own 65,536 for 18.2 Hz
};
const TuneCase tunes[] = {{"tune.rad", 23864}, {"slow.rad", 65536}};

TEST(IntroMusic, TheTunePlaysAtThePitsTimesFromTheLoadedColoursToEsc) {
  for (const TuneCase& c : tunes) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = fixture_tune(c.file);
    ASSERT_FALSE(bytes.empty());
    const auto run = run_intro(bytes, true);
    ASSERT_TRUE(run->exited);
    ASSERT_LT(run->write_count, most_writes);
    const std::vector<Write> writes(run->writes, run->writes + run->write_count);

    // The tune starts once read_palette has the colours, in the first frame's start-up.
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes.front().colours_read);
    EXPECT_EQ(writes.front().sample, 0u);
    EXPECT_EQ(writes.front().esc_tests, 0u);

    // The same player driven directly, as many ticks as the PIT gives before Esc's retrace.
    RadTune tune;
    ASSERT_EQ(rad_read_tune(bytes.data(), static_cast<uint32_t>(bytes.size()), tune),
              RadError::none);
    const uint32_t ticks = ticks_by_retrace(esc_frame, c.pit_divisor);
    ASSERT_GT(ticks, 70u);
    Direct direct;
    RadPlayer player;
    rad_start(player, tune, direct_write, &direct);
    std::vector<Registers> after_tick = {direct.registers};
    for (direct.tick = 1; direct.tick <= ticks; ++direct.tick) {
      rad_tick(player);
      after_tick.push_back(direct.registers);
    }
    direct.tick = ticks + 1;  // the stop's
    rad_stop(player);

    // Apart from the detection's timer test, which comes first, every write is the player's, in
    // its order, at the sample of the PIT tick it belongs to; the stop's at Esc's retrace.
    std::size_t detection = 0;
    while (detection < writes.size() && is_timer_register(writes[detection].reg)) ++detection;
    EXPECT_GE(detection, 4u) << "the timer test";
    std::vector<PlayerWrite> played;
    for (std::size_t i = detection; i < writes.size(); ++i) {
      const Write& w = writes[i];
      ASSERT_FALSE(is_timer_register(w.reg)) << "write " << i;
      uint32_t tick = 0;
      while (tick <= ticks && sample_of_tick(tick + 1, c.pit_divisor) <= w.sample) ++tick;
      if (tick == ticks && w.sample == sample_of_retrace(esc_frame) && w.esc_tests == esc_frame)
        tick = ticks + 1;
      ASSERT_TRUE(tick > ticks || w.sample == sample_of_tick(tick, c.pit_divisor))
          << "write " << i << " at sample " << w.sample << " is at no tick's time";
      played.push_back({tick, w.reg, w.value});
    }
    EXPECT_EQ(played, direct.writes);

    // At every frame's end the chip holds what the player left after that many ticks.
    for (uint32_t frame = 1; frame <= esc_frame; ++frame) {
      Registers expected = after_tick[ticks_by_retrace(frame, c.pit_divisor)];
      Registers seen = run->at_esc_test[frame];
      for (uint8_t reg = 0x02; reg <= 0x04; ++reg) expected[reg] = seen[reg] = 0;
      if (frame == esc_frame) break;  // its Esc test comes before the stop
      ASSERT_EQ(seen, expected) << "frame " << frame;
    }

    // Notes were playing, Esc keyed every channel off, and nothing follows: the fade is silent
    // but for the notes dying away.
    bool keyed_on = false;
    for (uint32_t frame = 1; frame <= esc_frame; ++frame) {
      for (uint8_t reg = 0xB0; reg <= 0xB8; ++reg) keyed_on |= run->at_esc_test[frame][reg] & 0x20;
    }
    EXPECT_TRUE(keyed_on);
    Registers last{};
    for (const Write& w : writes) last[w.reg] = w.value;
    for (uint8_t reg = 0xB0; reg <= 0xB8; ++reg) EXPECT_EQ(last[reg] & 0x20, 0) << std::hex << +reg;
    EXPECT_EQ(writes.back().esc_tests, esc_frame);
    for (const Write& w : writes) EXPECT_EQ(w.dac_writes, 0u) << "a write during the fade";
  }
}

TEST(IntroMusic, NoAdlibNoWriteAndNoTuneInAnyPicture) {
  const auto faithful = run_intro({}, true);
  EXPECT_EQ(faithful->write_count, 0u);
  ASSERT_EQ(faithful->pictures, most_pictures);
  for (const TuneCase& c : tunes) {
    SCOPED_TRACE(c.file);
    for (bool adlib : {true, false}) {
      SCOPED_TRACE(adlib ? "with an AdLib" : "without an AdLib");
      const auto run = run_intro(fixture_tune(c.file), adlib);
      if (!adlib) {
        EXPECT_EQ(run->write_count, 0u);
      } else {
        EXPECT_GT(run->write_count, 100u);
      }
      ASSERT_EQ(run->pictures, faithful->pictures);
      for (uint32_t i = 0; i < most_pictures; ++i)
        ASSERT_EQ(run->hashes[i], faithful->hashes[i]) << "picture " << i + 1;
    }
  }
}

}  // namespace
