#include "sdl/pacing.h"

#include <gtest/gtest.h>

namespace {

using sdl_host::retrace_time_ns;
using sdl_host::retraces_begun;

// 1007 retraces of 800 x 449 dots at 25.175 MHz take exactly 14.368 s.
constexpr uint64_t cycle_frames = 1007;
constexpr uint64_t cycle_ns = 14'368'000'000;

struct Point {
  uint64_t k;
  uint64_t ns;
};

class RetraceTime : public testing::TestWithParam<Point> {};

TEST_P(RetraceTime, IsTheDotClockFloored) {
  EXPECT_EQ(retrace_time_ns(GetParam().k), GetParam().ns);
}

INSTANTIATE_TEST_SUITE_P(
    Points, RetraceTime,
    testing::Values(Point{0, 0}, Point{1, 14'268'123},  // 14.268123138... ms
                    Point{2, 28'536'246}, Point{70, 998'768'619}, Point{cycle_frames, cycle_ns},
                    Point{70'086, 999'995'678'252},        // 4.3 ms short of 1000 s
                    Point{2'500'000, 35'670'307'845'084},  // --frames' limit, ten hours
                    Point{cycle_frames * 1'000'000'000, cycle_ns * 1'000'000'000}));

// The clock never drifts: every 1007 frames add exactly 14.368 s, at any distance from the start,
// and each frame is 14268123 or 14268124 ns after the one before.
TEST(RetraceTime, RepeatsExactlyEveryCycle) {
  for (uint64_t start : {uint64_t{0}, uint64_t{1}, uint64_t{123'456}, uint64_t{1} << 32,
                         uint64_t{1} << 40, uint64_t{1} << 48}) {
    for (uint64_t k = start; k < start + 3 * cycle_frames; ++k) {
      ASSERT_EQ(retrace_time_ns(k + cycle_frames), retrace_time_ns(k) + cycle_ns) << k;
      uint64_t step = retrace_time_ns(k + 1) - retrace_time_ns(k);
      ASSERT_TRUE(step == 14'268'123 || step == 14'268'124) << k;
    }
  }
}

// retraces_begun is the inverse: at a retrace's own nanosecond it has begun, one before it not.
TEST(RetracesBegun, InvertsRetraceTime) {
  EXPECT_EQ(retraces_begun(0), 0u);
  for (uint64_t start : {uint64_t{1}, uint64_t{987'654}, uint64_t{1} << 36}) {
    for (uint64_t k = start; k < start + 2 * cycle_frames; ++k) {
      uint64_t t = retrace_time_ns(k);
      ASSERT_EQ(retraces_begun(t), k);
      ASSERT_EQ(retraces_begun(t - 1), k - 1);
      ASSERT_EQ(retraces_begun(retrace_time_ns(k + 1) - 1), k);
    }
  }
}

}  // namespace
