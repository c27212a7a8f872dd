#pragma once

// The one place korvel-intro takes signals, for every host that runs the intro: the window, the
// terminal and --record.
//
// The stop signals end a program from outside: a dropped SSH session (SIGHUP), Ctrl+C, Ctrl+\,
// kill. While a StopSignals lives, one of them only marks the run as stopped; the host then ends
// the intro its own way (the end text still printed) and exits 128 + the signal
// (support::exit_signalled), as a shell reports a program the signal ended. The first signal
// wins: one that comes after, such as the SIGTERM of a shell that sent SIGHUP first, changes
// neither the run nor its exit code.
//
// With job control, for the terminal, whose screen the program holds: SIGWINCH, SIGTSTP and
// SIGCONT are noted too, for the host to redraw, to give the terminal back and stop, and to take
// it back; SIGPIPE is ignored, a terminal gone being a write that fails; and every signal pokes a
// wake pipe, so that a host waiting in poll sees it at once.
//
// The handlers the program had are put back when it goes. One lives at a time.

#include <csignal>

#include "support/wake_pipe.h"

namespace support {

class StopSignals {
 public:
  enum class Mode { stop_only, job_control };
  // What job control notes beside the stop signals.
  enum class Notice { resized, suspend, continued };

  explicit StopSignals(Mode mode = Mode::stop_only);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False, with errno saying why, where job control's wake pipe could not be made; then no
  // handler was put in.
  bool ready() const { return installed_; }

  // The first stop signal that came, or 0.
  static int caught();

  // Job control's. Whether the signal for notice came since it was last taken; forgets it.
  static bool take(Notice notice);
  // Readable after any signal; drain it with WakePipe::drain.
  int wake_fd() const { return pipe_.read_end(); }
  // False where the program was started with SIGTSTP ignored: a parent that ignores it has no way
  // to bring a stopped program back, so it is never stopped, by Ctrl+Z neither.
  bool suspendable() const { return suspendable_; }
  // Stops the process as SIGTSTP does when nobody takes it; returns once it is continued.
  void stop_process();

 private:
  static constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static constexpr int job_signals[] = {SIGWINCH, SIGTSTP, SIGCONT};

  WakePipe pipe_;  // first in, last out: closed only after the handlers that write to it are gone
  bool installed_ = false;
  bool suspendable_ = false;

  friend class SignalsBlocked;
};

// While one lives, the thread that made it takes none of the signals a StopSignals handles, and
// threads it starts meanwhile keep that for good: they leave every signal to the thread that
// waits for them.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace support
