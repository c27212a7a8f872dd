#pragma once

// When each retrace is due on the wall clock: 70.0863 a second, counted from the start so that
// no error piles up.

#include <cstdint>

#include "vpc/virtual_pc.h"

namespace term {

// Retrace k comes k * 800 * 449 / 25175000 s after the start, rounded down to whole nanoseconds.
// 359200 / 25175000 reduces to 1796 / 125875 s, which is 14368000000 / 1007 ns; split so that
// nothing overflows for five centuries.
constexpr uint64_t retrace_due_ns(uint64_t k) {
  static_assert(uint64_t{vpc::dots_per_frame} * 125875 == uint64_t{vpc::dot_clock_hz} * 1796);
  constexpr uint64_t numerator = 14368000000, denominator = 1007;
  return k / denominator * numerator + k % denominator * numerator / denominator;
}

}  // namespace term
