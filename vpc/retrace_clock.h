#pragma once

// The VGA's clock, for a host that keeps wall-clock time: retrace k starts k * 800 * 449 dots of
// the 25.175 MHz dot clock after the first one. Whole nanoseconds, floored, each computed from k
// alone, so that no error piles up however long the intro runs.

#include <cstdint>

#include "vpc/virtual_pc.h"

namespace vpc {
namespace retrace_clock_detail {

constexpr uint64_t gcd(uint64_t a, uint64_t b) {
  return b == 0 ? a : gcd(b, a % b);
}

// One retrace in nanoseconds as a fraction in lowest terms: 14368000000 / 1007.
constexpr uint64_t ns_per_second = 1'000'000'000;
constexpr uint64_t common = gcd(uint64_t{dots_per_frame} * ns_per_second, dot_clock_hz);
constexpr uint64_t numerator = uint64_t{dots_per_frame} * ns_per_second / common;
constexpr uint64_t denominator = dot_clock_hz / common;

using Wide = unsigned __int128;

}  // namespace retrace_clock_detail

// Nanoseconds from the first retrace to the start of retrace k.
constexpr uint64_t retrace_due_ns(uint64_t k) {
  using namespace retrace_clock_detail;
  return static_cast<uint64_t>(Wide{k} * numerator / denominator);
}

// The last retrace due at or before elapsed_ns: the largest k with retrace_due_ns(k) <= elapsed_ns,
// which is also how many have begun since the first.
constexpr uint64_t retrace_due_by(uint64_t elapsed_ns) {
  using namespace retrace_clock_detail;
  // floor(k * n / d) <= e exactly when k * n < (e + 1) * d.
  return static_cast<uint64_t>(((Wide{elapsed_ns} + 1) * denominator - 1) / numerator);
}

}  // namespace vpc
