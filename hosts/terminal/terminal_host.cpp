#include "hosts/terminal/terminal_host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>

#include "vpc/virtual_pc.h"

namespace terminal {

using Notice = support::StopSignals::Notice;

uint64_t TerminalHost::now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
}

void TerminalHost::read_input() {
  if (const int signal_number = support::StopSignals::caught()) stop(signal_number);
  if (drawer_.terminal_gone()) stop(SIGHUP);
  if (support::StopSignals::take(Notice::resized)) drawer_.redraw_all();
  if (support::StopSignals::take(Notice::suspend) && !ending_signal_) suspend();
  if (support::StopSignals::take(Notice::continued)) take_the_terminal_back();
  parser_.tick(parser_ms(), events_);
  handle();
}

void TerminalHost::wait_until(uint64_t deadline_ns) {
  const uint64_t now = now_ns();
  uint64_t wait_ns = deadline_ns > now ? deadline_ns - now : 0;
  if (uint64_t esc_ms = parser_.deadline_ms()) {
    const uint64_t parser_now_ns = parser_ns();
    wait_ns =
        std::min(wait_ns, esc_ms * 1000000 > parser_now_ns ? esc_ms * 1000000 - parser_now_ns : 0);
  }
  timespec timeout{static_cast<time_t>(wait_ns / 1000000000),
                   static_cast<long>(wait_ns % 1000000000)};
  pollfd fds[2] = {{input_fd, POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
  if (ppoll(fds, 2, &timeout, nullptr) <= 0) return;
  if (fds[1].revents & POLLIN) support::WakePipe::drain(signals_.wake_fd());
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_keys();
}

void TerminalHost::read_keys() {
  uint8_t bytes[256];
  ssize_t n = read(input_fd, bytes, sizeof bytes);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    stop(SIGHUP);  // the terminal is gone: a hangup, whether or not the signal came
    return;
  }
  const uint64_t now_ms = parser_ms();
  for (ssize_t i = 0; i < n; ++i) parser_.feed(bytes[i], now_ms, events_);
  handle();
}

void TerminalHost::keys_due(uint64_t retrace, uint64_t, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> due = feeder_.take(static_cast<uint32_t>(retrace));
  bytes.insert(bytes.end(), due.begin(), due.end());
}

void TerminalHost::handle() {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const InputEvent event = events_[i];
    if (event.kind == InputEvent::interrupt) stop(SIGINT);
    if (event.kind == InputEvent::suspend && signals_.suspendable() && !ending_signal_) suspend();
    if (event.kind == InputEvent::key) feeder_.press(event.pressed, vpc::machine.retraces + 1);
  }
  events_.clear();
}

// Ctrl+Z or SIGTSTP: as any full-screen program, the terminal put back for the shell, then
// stopped as SIGTSTP stops a program; on SIGCONT the picture comes back.
void TerminalHost::suspend() {
  support::StopSignals::take(Notice::suspend);  // this is the one asked for
  if (sound_) sound_->hold();
  drawer_.hold();
  if (drawer_.was_cut_short()) terminal_.drop_unwritten();
  terminal_.restore();
  output_.lend();
  signals_.stop_process();
  output_.take_back();
  go_on();
}

// SIGCONT after a stop that was not ours (SIGSTOP): the terminal may have been anyone's since.
void TerminalHost::take_the_terminal_back() {
  if (sound_) sound_->hold();  // what it had queued was due while nothing ran
  drawer_.hold();
  if (drawer_.was_cut_short()) terminal_.drop_unwritten();
  terminal_.restore();
  go_on();
}

void TerminalHost::go_on() {
  support::StopSignals::take(Notice::continued);  // the SIGCONT that brought this one back
  if (!terminal_.enter()) {
    stop(SIGHUP);
    return;
  }
  drawer_.carry_on();
  // No retraces passed while stopped: the intro goes on from the last one run, not racing
  // through the ones the wall clock missed.
  start_ = Clock::now() - std::chrono::nanoseconds(vpc::retrace_due_ns(last_run_));
  if (sound_) sound_->go_on();
}

uint64_t TerminalHost::parser_ns() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch_).count());
}

}  // namespace terminal
