#include "hosts/window/stats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/message.h"
#include "vpc/retrace_clock.h"

namespace window {
namespace {

uint64_t ns_between(Clock::time_point from, Clock::time_point to) {
  if (to <= from) return 0;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

Stats::Stats(Clock::time_point started) : started_{started} {
  const char* wanted = std::getenv("KORVEL_WINDOW_STATS");
  wanted_ = wanted && *wanted && std::strcmp(wanted, "0") != 0;
}

void Stats::retrace_run(uint64_t k, Clock::time_point start, Clock::time_point at) {
  double t = ms_between(start, at);
  double kd = static_cast<double>(k);
  ++retraces_;
  sum_k_ += kd;
  sum_t_ += t;
  sum_kk_ += kd * kd;
  sum_kt_ += kd * t;
  uint64_t late = ns_between(start + std::chrono::nanoseconds(vpc::retrace_due_ns(k)), at);
  late_ms_ += static_cast<double>(late) / 1e6;
  if (late > worst_late_ns_) worst_late_ns_ = late;
}

void Stats::presented(bool fading) {
  ++presents_;
  if (first_shown_ == Clock::time_point{}) first_shown_ = Clock::now();
  if (fading && fade_shown_ == Clock::time_point{}) fade_shown_ = Clock::now();
}

void Stats::report(Clock::time_point first_esc_at, const char* presenter) const {
  if (!wanted_) return;
  char line[240];
  support::report("window", std::string("presented through the ") + presenter);
  std::snprintf(line, sizeof line, "first frame on screen %.1f ms after start",
                ms_between(started_, first_shown_));
  support::report("window", line);
  if (retraces_ > 1) {
    double n = static_cast<double>(retraces_);
    double period = (n * sum_kt_ - sum_k_ * sum_t_) / (n * sum_kk_ - sum_k_ * sum_k_);
    std::snprintf(line, sizeof line,
                  "%llu retraces, mean period %.5f ms (a VGA's 14.26812), run %.2f ms after their "
                  "time on average, %.2f ms at worst; %llu presents",
                  static_cast<unsigned long long>(retraces_), period, late_ms_ / n,
                  static_cast<double>(worst_late_ns_) / 1e6,
                  static_cast<unsigned long long>(presents_));
    support::report("window", line);
  }
  if (first_esc_at != Clock::time_point{} && fade_shown_ != Clock::time_point{}) {
    std::snprintf(line, sizeof line, "Esc to the first fade frame on screen %.1f ms",
                  ms_between(first_esc_at, fade_shown_));
    support::report("window", line);
  }
}

}  // namespace window
