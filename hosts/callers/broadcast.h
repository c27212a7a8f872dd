#pragma once

// The one run of the intro that every caller of a server watches: the virtual PC paced at the
// VGA's 70.0863 Hz on the server's clock, with no key ever pressed, so that it shows the frame
// loop without end. Each frame's picture is kept as it stood at its Esc test, for the callers'
// encodings to share. It stands still while nobody watches, so an idle server costs nothing and
// the first caller sees the intro from its start.

#include <cstdint>
#include <memory>

#include "vpc/picture.h"

namespace callers {

class Broadcast {
 public:
  // Powers the PC on and starts the intro; nothing runs until the first advance.
  void start();
  // Runs every retrace due by now_ns (at most a bounded number at once: a server that was
  // stopped a while skips the time it missed rather than racing through it). Returns whether a
  // new frame came.
  bool advance(uint64_t now_ns);
  // Holds the clock while nobody watches: the next advance goes on from the frame it stopped at.
  void pause() { paused_ = true; }
  // When the next retrace is due, on the clock advance takes.
  uint64_t next_due_ns() const;

  // The frames shown so far (1 after the first) and the newest one's picture.
  uint64_t frame() const { return frame_; }
  const std::shared_ptr<const vpc::Picture>& picture() const { return picture_; }

 private:
  static void on_moment(void* self, vpc::Moment moment);

  bool paused_ = true;
  int64_t origin_ns_ = 0;  // when retrace 0 was due (before the clock's start, if need be)
  uint64_t retraces_ = 0;
  uint64_t frame_ = 0;
  std::shared_ptr<const vpc::Picture> picture_;
};

}  // namespace callers
