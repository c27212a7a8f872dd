// The whole terminal host, run in this process on a pseudo-terminal and ended by Esc: it must
// leave the process as it found it, its handlers and descriptors included, for whatever runs
// after it.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "hosts/terminal/term.h"

namespace {

int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

void before_handler(int) {}

constexpr int host_signals[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT,
                                SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};

TEST(Run, LeavesHandlersAndDescriptorsAsItFoundThem) {
  const int descriptors_at_first = open_descriptors();
  int master = -1, slave = -1;
  winsize size{50, 160, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  struct sigaction mine {};
  mine.sa_handler = before_handler;
  sigemptyset(&mine.sa_mask);
  for (int s : host_signals) sigaction(s, &mine, nullptr);
  setenv("COLORTERM", "truecolor", 1);

  const int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  const int descriptors_in_use = open_descriptors();

  // The terminal's other side: reads all, and types Esc once the picture is well under way.
  std::atomic<bool> done = false;
  std::thread terminal([&] {
    std::size_t seen = 0;
    bool typed = false;
    char bytes[65536];
    while (!done) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      ssize_t n = read(master, bytes, sizeof bytes);
      if (n > 0) seen += static_cast<std::size_t>(n);
      if (!typed && seen > 100'000) typed = write(master, "\x1B", 1) == 1;
    }
  });
  const int code = terminal::run({});
  done = true;
  terminal.join();
  const int descriptors_after = open_descriptors();

  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  close(slave);
  close(master);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(descriptors_after, descriptors_in_use) << "descriptors left open";
  EXPECT_EQ(open_descriptors(), descriptors_at_first);
  for (int s : host_signals) {
    struct sigaction now {};
    sigaction(s, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &before_handler) << "signal " << s << " not put back";
  }
}

}  // namespace
