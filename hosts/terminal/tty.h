#pragma once

// The terminal itself, for the host: standard output opened to be written without ever blocking,
// raw mode and the alternate screen, and everything put back as it was. Nothing here waits long
// for a terminal that takes no more bytes.

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal {

using Clock = std::chrono::steady_clock;

inline constexpr int input_fd = STDIN_FILENO;

// How long the end, or a suspension, waits for a terminal that takes no more bytes (a stalled
// link, a pty nobody reads) before it gives up what is still to be written: first for the frame
// being drawn, then for putting the terminal back, then for the end text.
inline constexpr auto give_up_after = std::chrono::milliseconds(500);

inline int64_t clock_ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

enum class Written { all, gone, stalled };

// Writes all of bytes to a nonblocking terminal, waiting for room as long as it takes bytes,
// but no later than deadline_ns (on Clock; 0 for none). A poke on wake_fd (-1 for none) ends a
// wait, so that a deadline set meanwhile is seen.
Written write_all(int fd, const char* bytes, std::size_t count,
                  const std::atomic<int64_t>& deadline_ns, int wake_fd);

// All of bytes, or what of them the terminal takes within limit.
Written write_within(int fd, std::string_view bytes, Clock::duration limit);

// The terminal on standard output, written without ever blocking. It is opened anew so that
// its nonblocking mode is this program's own, not that of the shell's file shared with it.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // False, with errno saying why, where neither way works.
  bool open();
  int fd() const { return fd_; }

  // While stopped, standard output shared with the shell is left as the shell had it.
  void lend();
  void take_back();

 private:
  int fd_ = -1;
  bool shared_ = false;
  int saved_flags_ = 0;
};

// Raw mode and the alternate screen, and everything put back as it was.
class Terminal {
 public:
  explicit Terminal(const Output& output) : output_{output} {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { restore(); }

  // False, with errno saying why, where standard input takes no raw mode.
  bool enter();
  // What was written and not yet taken, a stalled frame's remains, out of the way of what follows.
  void drop_unwritten();
  void restore();

 private:
  const Output& output_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace terminal
