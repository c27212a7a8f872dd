#include "sdl/pacing.h"

#include <numeric>

#include "vpc/virtual_pc.h"

namespace sdl_host {
namespace {

// One retrace is dots_per_frame / dot_clock_hz seconds: 14368000000 / 1007 ns in lowest terms.
constexpr uint64_t ns_per_second = 1'000'000'000;
constexpr uint64_t common =
    std::gcd(uint64_t{vpc::dots_per_frame} * ns_per_second, uint64_t{vpc::dot_clock_hz});
constexpr uint64_t numerator = uint64_t{vpc::dots_per_frame} * ns_per_second / common;
constexpr uint64_t denominator = vpc::dot_clock_hz / common;

using Wide = unsigned __int128;

}  // namespace

uint64_t retrace_time_ns(uint64_t k) {
  return static_cast<uint64_t>(Wide{k} * numerator / denominator);
}

uint64_t retraces_begun(uint64_t elapsed_ns) {
  // floor(k * n / d) <= e exactly when k * n < (e + 1) * d.
  return static_cast<uint64_t>(((Wide{elapsed_ns} + 1) * denominator - 1) / numerator);
}

}  // namespace sdl_host
