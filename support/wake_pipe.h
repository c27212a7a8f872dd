#pragma once

// A pipe whose only message is "look again": a byte written to it ends a poll on its read end. A
// signal handler or another thread pokes; the one that waits drains it and looks at what changed.

#include <fcntl.h>
#include <unistd.h>

namespace support {

// Both ends nonblocking, so that neither a poke nor a drain ever waits; closed with its owner.
class WakePipe {
 public:
  WakePipe() = default;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  ~WakePipe() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }

  bool open() { return pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // Async-signal-safe, as write is; a full pipe already wakes.
  void poke() const { poke(fds_[1]); }
  static void poke(int write_end) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(write_end, &byte, 1);
  }
  void drain() const { drain(fds_[0]); }
  static void drain(int read_end) {
    char bytes[64];
    while (read(read_end, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace support
