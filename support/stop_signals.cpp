#include "support/stop_signals.h"

#include <errno.h>
#include <pthread.h>

#include <iterator>

namespace support {
namespace {

volatile std::sig_atomic_t stopped_by = 0;
volatile std::sig_atomic_t noticed[3] = {};
// The wake pipe's write end while the handlers are in.
volatile std::sig_atomic_t wake_write_end = -1;

// The handlers there were before, for the signals taken, to put back. Only one StopSignals
// lives at a time, so they are kept here rather than in it.
constexpr std::size_t most_taken = 8;
int taken[most_taken];
struct sigaction previous[most_taken];
std::size_t taken_count = 0;

extern "C" void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    noticed[static_cast<int>(StopSignals::Notice::resized)] = 1;
  } else if (signal_number == SIGTSTP) {
    noticed[static_cast<int>(StopSignals::Notice::suspend)] = 1;
  } else if (signal_number == SIGCONT) {
    noticed[static_cast<int>(StopSignals::Notice::continued)] = 1;
  } else if (!stopped_by) {
    stopped_by = signal_number;
  }
  if (wake_write_end >= 0) WakePipe::poke(wake_write_end);
  errno = saved_errno;
}

struct sigaction action_of(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return action;
}

}  // namespace

StopSignals::StopSignals(Mode mode) {
  static_assert(std::size(stop_signals) + std::size(job_signals) + 1 <= most_taken);
  const bool job_control = mode == Mode::job_control;
  if (job_control && !pipe_.open()) return;
  stopped_by = 0;
  for (auto& notice : noticed) notice = 0;
  wake_write_end = pipe_.write_end();
  const struct sigaction ours = action_of(on_signal);
  suspendable_ = job_control;
  taken_count = 0;
  auto take = [&](int signal_number, const struct sigaction& action) {
    struct sigaction& before = previous[taken_count];
    taken[taken_count++] = signal_number;
    sigaction(signal_number, &action, &before);
    if (signal_number == SIGTSTP && before.sa_handler == SIG_IGN) {
      sigaction(SIGTSTP, &before, nullptr);
      suspendable_ = false;
    }
  };
  for (int signal_number : stop_signals) take(signal_number, ours);
  if (job_control) {
    for (int signal_number : job_signals) take(signal_number, ours);
    take(SIGPIPE, action_of(SIG_IGN));
  }
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (!installed_) return;
  while (taken_count > 0) {
    --taken_count;
    sigaction(taken[taken_count], &previous[taken_count], nullptr);
  }
  wake_write_end = -1;
}

int StopSignals::caught() {
  return stopped_by;
}

bool StopSignals::take(Notice notice) {
  volatile std::sig_atomic_t& flag = noticed[static_cast<int>(notice)];
  if (!flag) return false;
  flag = 0;
  return true;
}

void StopSignals::stop_process() {
  const struct sigaction stop_now = action_of(SIG_DFL);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop_now, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : StopSignals::stop_signals) sigaddset(&blocked, signal_number);
  for (int signal_number : StopSignals::job_signals) sigaddset(&blocked, signal_number);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::~SignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace support
