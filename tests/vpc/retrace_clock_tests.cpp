#include "vpc/retrace_clock.h"

#include <gtest/gtest.h>

namespace {

using vpc::retrace_due_by;
using vpc::retrace_due_ns;

// 1007 retraces of 800 x 449 dots at 25.175 MHz take exactly 14.368 s.
constexpr uint64_t cycle_frames = 1007;
constexpr uint64_t cycle_ns = 14'368'000'000;

struct Point {
  uint64_t k;
  uint64_t ns;
};

class RetraceDue : public testing::TestWithParam<Point> {};

TEST_P(RetraceDue, IsTheDotClockFloored) {
  EXPECT_EQ(retrace_due_ns(GetParam().k), GetParam().ns);
}

INSTANTIATE_TEST_SUITE_P(
    Points, RetraceDue,
    testing::Values(Point{0, 0}, Point{1, 14'268'123},  // 14.268123138... ms
                    Point{2, 28'536'246}, Point{70, 998'768'619}, Point{cycle_frames, cycle_ns},
                    Point{70'086, 999'995'678'252},        // 4.3 ms short of 1000 s
                    Point{2'500'000, 35'670'307'845'084},  // --frames' limit, ten hours
                    // A whole number of seconds after 25175000 retraces of 359200 dots: 359200 s.
                    Point{25'175'000, 359'200 * uint64_t{1'000'000'000}},
                    Point{cycle_frames * 1'000'000'000, cycle_ns * 1'000'000'000}));

// The exact time in 128 bits: k * dots per frame * 10^9 / dot clock, rounded down.
uint64_t exact_ns(uint64_t k) {
  unsigned __int128 dots = static_cast<unsigned __int128>(k) * vpc::dots_per_frame;
  return static_cast<uint64_t>(dots * 1000000000 / vpc::dot_clock_hz);
}

TEST(RetraceDue, FallsOnTheDotClockExactly) {
  for (uint64_t k : {0ull, 1ull, 2ull, 70ull, 1006ull, 1007ull, 1008ull, 25175ull, 2500000ull,
                     123456789ull, 1ull << 40}) {
    EXPECT_EQ(retrace_due_ns(k), exact_ns(k)) << k;
  }
}

// The clock never drifts: every 1007 frames add exactly 14.368 s, at any distance from the start,
// and each frame is 14268123 or 14268124 ns after the one before.
TEST(RetraceDue, RepeatsExactlyEveryCycle) {
  for (uint64_t start : {uint64_t{0}, uint64_t{1}, uint64_t{123'456}, uint64_t{1} << 32,
                         uint64_t{1} << 40, uint64_t{1} << 48}) {
    for (uint64_t k = start; k < start + 3 * cycle_frames; ++k) {
      ASSERT_EQ(retrace_due_ns(k + cycle_frames), retrace_due_ns(k) + cycle_ns) << k;
      uint64_t step = retrace_due_ns(k + 1) - retrace_due_ns(k);
      ASSERT_TRUE(step == 14'268'123 || step == 14'268'124) << k;
    }
  }
}

// retrace_due_by is the inverse: at a retrace's own nanosecond it is due, one before it not.
TEST(RetraceDueBy, InvertsRetraceDue) {
  EXPECT_EQ(retrace_due_by(0), 0u);
  for (uint64_t start : {uint64_t{1}, uint64_t{987'654}, uint64_t{1} << 36}) {
    for (uint64_t k = start; k < start + 2 * cycle_frames; ++k) {
      uint64_t t = retrace_due_ns(k);
      ASSERT_EQ(retrace_due_by(t), k);
      ASSERT_EQ(retrace_due_by(t - 1), k - 1);
      ASSERT_EQ(retrace_due_by(retrace_due_ns(k + 1) - 1), k);
    }
  }
}

// Both are usable where a host needs them at compile time.
static_assert(retrace_due_ns(1) == 14'268'123);
static_assert(retrace_due_by(14'268'122) == 0 && retrace_due_by(14'268'123) == 1);

}  // namespace
