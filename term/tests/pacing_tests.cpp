#include "term/pacing.h"

#include <gtest/gtest.h>

namespace {

// The exact time in 128 bits: k * dots per frame * 10^9 / dot clock, rounded down.
uint64_t exact_ns(uint64_t k) {
  unsigned __int128 dots = static_cast<unsigned __int128>(k) * vpc::dots_per_frame;
  return static_cast<uint64_t>(dots * 1000000000 / vpc::dot_clock_hz);
}

TEST(Pacing, RetracesFallOnTheDotClockExactly) {
  for (uint64_t k : {0ull, 1ull, 2ull, 70ull, 1006ull, 1007ull, 1008ull, 25175ull, 2500000ull,
                     123456789ull, 1ull << 40}) {
    EXPECT_EQ(term::retrace_due_ns(k), exact_ns(k)) << k;
  }
  EXPECT_EQ(term::retrace_due_ns(1), 14268123u);  // 1 / 70.0863 s
  // A whole number of seconds after 25175000 retraces of 359200 dots: 359200 s.
  EXPECT_EQ(term::retrace_due_ns(25175000), 359200ull * 1000000000);
}

}  // namespace
