#include "hosts/terminal/drawer.h"

#include <sys/ioctl.h>

#include <utility>

#include "hosts/terminal/tty.h"
#include "support/stop_signals.h"

namespace terminal {

bool Drawer::start() {
  if (!wake_.open()) return false;
  const support::SignalsBlocked blocked;  // for the thread started under it
  thread_ = std::thread([this] { loop(); });
  return true;
}

void Drawer::offer() {
  std::lock_guard lock(mutex_);
  vpc::take_picture(*offered_);
  fresh_ = true;
  changed_.notify_one();
}

void Drawer::redraw_all() {
  std::lock_guard lock(mutex_);
  refit_ = true;
  changed_.notify_one();
}

void Drawer::hold() {
  std::unique_lock lock(mutex_);
  held_ = true;
  cut_short_soon();
  idle_.wait(lock, [&] { return !busy_; });
  deadline_ns_ = 0;
}

void Drawer::carry_on() {
  std::lock_guard lock(mutex_);
  held_ = false;
  refit_ = true;
  changed_.notify_one();
}

void Drawer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    cut_short_soon();
    changed_.notify_one();
  }
  thread_.join();
}

void Drawer::cut_short_soon() {
  deadline_ns_ = clock_ns(Clock::now() + give_up_after);
  wake_.poke();
}

void Drawer::loop() {
  std::unique_lock lock(mutex_);
  bool have_picture = false;
  while (true) {
    changed_.wait(lock, [&] { return quit_ || (!held_ && (fresh_ || refit_)); });
    if (quit_) return;
    if (fresh_) std::swap(offered_, drawing_), have_picture = true;
    bool refit_now = std::exchange(refit_, false);
    fresh_ = false;
    busy_ = true;
    lock.unlock();
    if (refit_now) fit_terminal();
    if (have_picture) draw();
    lock.lock();
    busy_ = false;
    idle_.notify_all();
    if (gone_) return;
  }
}

void Drawer::fit_terminal() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) size = {25, 80, 0, 0};
  Layout layout = fit(size.ws_col, size.ws_row);
  screen_.reset(size.ws_col, size.ws_row, layout, mode_);
  scaler_.resize(layout.columns, 2 * layout.rows);
}

void Drawer::draw() {
  const Layout& layout = screen_.layout();
  scaler_.scale(drawing_->indices, drawing_->dac, pixels_);
  to_cells(pixels_, layout.columns, layout.rows, mode_, cells_);
  bytes_.clear();
  screen_.update(cells_, bytes_);
  switch (write_all(fd_, bytes_.data(), bytes_.size(), deadline_ns_, wake_.read_end())) {
    case Written::all:
      break;
    case Written::gone:
      gone_ = true;
      break;
    case Written::stalled:
      // Held or stopping: carry_on draws everything anew, whatever part of this frame went out.
      stalled_ = true;
      break;
  }
}

}  // namespace terminal
