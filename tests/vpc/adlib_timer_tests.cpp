// The virtual PC's AdLib and music timer: what the player and the hosts' sound rely on.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/platform/platform.h"
#include "vpc/virtual_pc.h"

namespace {

struct Write {
  uint64_t sample;
  uint8_t reg, value;
};

std::vector<Write> writes;
std::vector<uint64_t> tick_times;  // the machine's time at each tick

void record_write(void*, uint64_t sample, uint8_t reg, uint8_t value) {
  writes.push_back({sample, reg, value});
}

void record_tick() {
  tick_times.push_back(vpc::machine.now);
}

void power_on_recording() {
  writes.clear();
  tick_times.clear();
  vpc::Hooks hooks;
  hooks.opl_write = record_write;
  vpc::power_on(hooks);
}

TEST(VirtualPcAdlib, DetectionFindsTheCardOnlyWhenFitted) {
  power_on_recording();
  EXPECT_TRUE(adlib_detect());
  // The test leaves both timers reset, as a program finds the chip afterwards.
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().reg, 0x04);
  EXPECT_EQ(writes.back().value, 0x80);

  power_on_recording();
  vpc::machine.adlib_fitted = false;
  EXPECT_FALSE(adlib_detect());
  opl_write(0xB0, 0x20);
  EXPECT_TRUE(writes.empty());  // nothing at 388h, nothing heard
}

TEST(VirtualPcAdlib, WritesCarryTheSampleOfTheirMoment) {
  power_on_recording();
  opl_write(0x20, 1);
  for (int i = 0; i < 70; ++i) vpc::retrace();
  opl_write(0x20, 2);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].sample, 0u);
  EXPECT_EQ(writes[1].sample, vpc::sample_of_retrace(70));
  // 70 frames of 800 x 449 dots at 25.175 MHz: 0.998769 s of 49,716 samples a second.
  EXPECT_EQ(writes[1].sample, 49654u);
}

TEST(VirtualPcTimer, TicksFallAtThePitsTimesBetweenRetraces) {
  struct Case {
    uint16_t rate_x10;
    uint32_t divisor;
  };
  for (Case c : {Case{500, 23864}, Case{182, 65536}}) {
    SCOPED_TRACE(c.rate_x10);
    EXPECT_EQ(pit_divisor(c.rate_x10), c.divisor);
    power_on_recording();
    vpc::retrace();  // the timer starts at the first retrace's time, not at 0
    start_music_timer(c.rate_x10, record_tick);
    const uint32_t frames = 7009;  // 100 s
    for (uint32_t i = 0; i < frames; ++i) vpc::retrace();
    const uint64_t period = uint64_t{c.divisor} * vpc::clock_units_per_pit_clock;
    const uint64_t start = vpc::clock_units_per_retrace;
    const uint64_t end = uint64_t{frames + 1} * vpc::clock_units_per_retrace;
    ASSERT_EQ(tick_times.size(), (end - start) / period);
    for (size_t n = 0; n < tick_times.size(); ++n) {
      ASSERT_EQ(tick_times[n], start + (n + 1) * period) << "tick " << n;
    }
    stop_music_timer();
    const size_t ticks = tick_times.size();
    for (int i = 0; i < 100; ++i) vpc::retrace();
    EXPECT_EQ(tick_times.size(), ticks);
  }
}

TEST(VirtualPcTimer, TicksDueWhileInterruptsAreDisabledComeAsOneWhenEnabled) {
  power_on_recording();
  start_music_timer(500, record_tick);
  disable_interrupts();
  for (int i = 0; i < 70; ++i) vpc::retrace();  // about fifty ticks fall due
  EXPECT_TRUE(tick_times.empty());
  enable_interrupts();
  ASSERT_EQ(tick_times.size(), 1u);
  EXPECT_EQ(tick_times[0], 70 * vpc::clock_units_per_retrace);
  vpc::retrace();
  EXPECT_EQ(tick_times.size(), 2u);
}

TEST(VirtualPcClock, SamplesFollowTheClockWithoutDrift) {
  // A day of frames: the split into whole seconds and the rest keeps 64 bits from overflowing.
  const uint64_t day = 70ull * 3600 * 24;
  const uint64_t units = day * vpc::clock_units_per_retrace;
  const unsigned __int128 exact =
      (unsigned __int128)units * vpc::opl_samples_per_second / vpc::clock_units_per_second;
  EXPECT_EQ(vpc::sample_of_retrace(day), (uint64_t)exact);
}

}  // namespace
