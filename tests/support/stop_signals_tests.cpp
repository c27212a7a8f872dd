// The one signal set-up every host uses: which signal a run reports, what job control notes and
// wakes for, and the process's handlers as they were once it goes.

#include "support/stop_signals.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace support {
namespace {

void before_handler(int) {}

void handle_with(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void (*handler_of(int signal_number))(int) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler;
}

bool readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int job_signals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};

// A shell that passes on a hangup and then kills, or a user who presses Ctrl+C twice: the run
// ends by the first, in both modes, and a later set-up starts afresh.
TEST(StopSignals, FirstSignalWinsAndHandlersGoBack) {
  struct Case {
    std::vector<int> sent;
    int reported;
  };
  const Case cases[] = {
      {{}, 0},
      {{SIGINT}, SIGINT},
      {{SIGHUP, SIGTERM}, SIGHUP},
      {{SIGTERM, SIGINT, SIGQUIT}, SIGTERM},
      {{SIGQUIT, SIGQUIT, SIGHUP}, SIGQUIT},
  };
  for (int s : stop_signals) handle_with(s, before_handler);
  for (auto mode : {StopSignals::Mode::stop_only, StopSignals::Mode::job_control}) {
    for (const Case& c : cases) {
      {
        StopSignals signals(mode);
        ASSERT_TRUE(signals.ready());
        EXPECT_EQ(StopSignals::caught(), 0);
        for (int s : c.sent) raise(s);
        EXPECT_EQ(StopSignals::caught(), c.reported) << c.sent.size() << " signals";
      }
      for (int s : stop_signals) EXPECT_EQ(handler_of(s), &before_handler) << s;
    }
  }
  for (int s : stop_signals) handle_with(s, SIG_DFL);
}

// The terminal's signals are noted once each and wake its poll, without stopping the run or the
// process; SIGPIPE is ignored only while it lives.
TEST(StopSignals, JobControlNotesWakesAndGivesBack) {
  for (int s : job_signals) handle_with(s, before_handler);
  {
    StopSignals signals(StopSignals::Mode::job_control);
    ASSERT_TRUE(signals.ready());
    EXPECT_TRUE(signals.suspendable());
    EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
    const struct {
      int signal_number;
      StopSignals::Notice notice;
    } cases[] = {
        {SIGWINCH, StopSignals::Notice::resized},
        {SIGTSTP, StopSignals::Notice::suspend},
        {SIGCONT, StopSignals::Notice::continued},
    };
    for (const auto& c : cases) {
      EXPECT_FALSE(StopSignals::take(c.notice)) << c.signal_number;
      EXPECT_FALSE(readable(signals.wake_fd()));
      raise(c.signal_number);
      EXPECT_TRUE(readable(signals.wake_fd())) << c.signal_number;
      WakePipe::drain(signals.wake_fd());
      EXPECT_TRUE(StopSignals::take(c.notice)) << c.signal_number;
      EXPECT_FALSE(StopSignals::take(c.notice)) << c.signal_number;
    }
    EXPECT_EQ(StopSignals::caught(), 0);
    raise(SIGTERM);
    EXPECT_TRUE(readable(signals.wake_fd()));
  }
  for (int s : job_signals) EXPECT_EQ(handler_of(s), &before_handler) << s;
  for (int s : job_signals) handle_with(s, SIG_DFL);
}

// A parent that ignores SIGTSTP could not bring a stopped program back: it stays ignored.
TEST(StopSignals, IgnoredStopIsLeftIgnored) {
  handle_with(SIGTSTP, SIG_IGN);
  {
    StopSignals signals(StopSignals::Mode::job_control);
    EXPECT_FALSE(signals.suspendable());
    EXPECT_EQ(handler_of(SIGTSTP), SIG_IGN);
  }
  EXPECT_EQ(handler_of(SIGTSTP), SIG_IGN);
  handle_with(SIGTSTP, SIG_DFL);
}

}  // namespace
}  // namespace support
