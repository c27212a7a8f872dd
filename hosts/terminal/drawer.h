#pragma once

// The drawing thread: the intro's pictures into the terminal, so that a slow terminal holds up
// only the drawing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/terminal/cell_screen.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/colour.h"
#include "hosts/terminal/scaler.h"
#include "support/wake_pipe.h"
#include "vpc/picture.h"

namespace terminal {

// Draws on a thread of its own: the intro offers every picture, and the drawer takes the newest
// one each time it is ready for another. Pictures offered while it writes are dropped; retraces
// never are. The thread takes no signals; they are the main thread's, which waits for them.
class Drawer {
 public:
  Drawer(ColourMode mode, int fd) : mode_{mode}, fd_{fd} {}
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;
  ~Drawer() { stop(); }

  // False, with errno saying why, where its wake pipe could not be made.
  bool start();
  // The picture the virtual PC shows now, to be drawn when the thread is ready for it.
  void offer();
  // Fits the picture to the terminal's size again and writes all of it anew.
  void redraw_all();
  // Stops drawing, so that the terminal can be had for something else: the frame being written
  // gets give_up_after to go out and is cut short after it.
  void hold();
  // Draws again after hold, the whole picture, on a terminal that may be another size.
  void carry_on();
  void stop();

  bool terminal_gone() const { return gone_; }
  // Whether a frame was cut short since the last asking, its bytes left in the terminal's queue.
  bool was_cut_short() { return stalled_.exchange(false); }

 private:
  void cut_short_soon();
  void loop();
  void fit_terminal();
  void draw();

  const ColourMode mode_;
  const int fd_;
  std::thread thread_;
  support::WakePipe wake_;  // ends a wait for the terminal when a deadline is set
  std::mutex mutex_;
  std::condition_variable changed_, idle_;
  std::unique_ptr<vpc::Picture> offered_ = std::make_unique<vpc::Picture>();
  std::unique_ptr<vpc::Picture> drawing_ = std::make_unique<vpc::Picture>();
  bool fresh_ = false, refit_ = true, quit_ = false, held_ = false, busy_ = false;
  std::atomic<int64_t> deadline_ns_ = 0;  // for the frame being written; 0 for none
  std::atomic<bool> gone_ = false, stalled_ = false;
  // The drawing thread's own.
  Scaler scaler_;
  CellScreen screen_;
  std::vector<Rgb> pixels_;
  std::vector<Cell> cells_;
  std::string bytes_;
};

}  // namespace terminal
