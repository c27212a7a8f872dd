#pragma once

// KORVEL_WINDOW_STATS=1: how well the window kept time, on standard error at the end. The first
// frame on screen after start, the frame period by least squares, how late frames ran, the
// presents, and Esc to the first fade frame on screen.

#include <chrono>
#include <cstdint>

namespace window {

using Clock = std::chrono::steady_clock;

class Stats {
 public:
  // From KORVEL_WINDOW_STATS; started is when the host was called.
  explicit Stats(Clock::time_point started);

  bool wanted() const { return wanted_; }

  // Retrace k, due k frames after start, ran at `at`.
  void retrace_run(uint64_t k, Clock::time_point start, Clock::time_point at);
  void presented(bool fading);
  // presenter: which way pictures reached the window.
  void report(Clock::time_point first_esc_at, const char* presenter) const;

 private:
  bool wanted_ = false;
  Clock::time_point started_{};
  Clock::time_point first_shown_{};
  Clock::time_point fade_shown_{};
  uint64_t retraces_ = 0;
  uint64_t presents_ = 0;
  uint64_t worst_late_ns_ = 0;
  double late_ms_ = 0;
  // When each retrace was run against its number, for a least-squares period that one late
  // frame at either end does not tilt.
  double sum_k_ = 0, sum_t_ = 0, sum_kk_ = 0, sum_kt_ = 0;
};

}  // namespace window
