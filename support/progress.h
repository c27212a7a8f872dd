#pragma once

// A progress bar on standard error for long runs that write files (--dump, --record): frames
// done of all, the rate and the time left.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/message.h"

namespace support {

// Frames done of all, the rate and the time left, redrawn in place at most ten times a second;
// only on a terminal, so that logs and pipes stay clean.
class Progress {
 public:
  Progress(const std::string& path, uint64_t total)
      : path_(shown(path)), total_(total), shown_(total > 0 && isatty(STDERR_FILENO) == 1) {}

  void update(uint64_t done) {
    if (!shown_) return;
    done = std::min(done, total_);
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (total_ - done) / rate : 0;
    constexpr int bar = 30;
    const int filled = static_cast<int>(bar * done / (total_ ? total_ : 1));
    char figures[160];
    std::snprintf(figures, sizeof figures, " [%.*s%*s] %llu/%llu frames, %.0f fps, %.1f s left  ",
                  filled, "##############################", bar - filled, "",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                  rate, left);
    show_progress(path_ + figures);
    drawn_ = true;
  }

  void end() {
    if (drawn_) end_progress();
    drawn_ = false;
    shown_ = false;
  }

 private:
  std::string path_;
  uint64_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace support
