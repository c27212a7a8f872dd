#pragma once

// The VGA's clock, for a host that keeps wall-clock time: retrace k starts k * 800 * 449 dots
// of a 25.175 MHz clock after the first reference point. Whole nanoseconds, floored, each
// computed from k alone, so no error piles up however long the intro runs.

#include <cstdint>

namespace sdl_host {

// Nanoseconds from the reference point to the start of retrace k.
uint64_t retrace_time_ns(uint64_t k);

// The number of retraces begun elapsed_ns after the reference point: the largest k with
// retrace_time_ns(k) <= elapsed_ns.
uint64_t retraces_begun(uint64_t elapsed_ns);

}  // namespace sdl_host
