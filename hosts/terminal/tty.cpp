#include "hosts/terminal/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include "support/wake_pipe.h"

namespace terminal {

Written write_all(int fd, const char* bytes, std::size_t count,
                  const std::atomic<int64_t>& deadline_ns, int wake_fd) {
  while (count) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Written::gone;
    int timeout_ms = -1;
    if (int64_t deadline = deadline_ns.load()) {
      int64_t left = deadline - clock_ns(Clock::now());
      if (left <= 0) return Written::stalled;
      timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    if (poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms) > 0 && wake_fd >= 0 && fds[1].revents)
      support::WakePipe::drain(wake_fd);
  }
  return Written::all;
}

Written write_within(int fd, std::string_view bytes, Clock::duration limit) {
  const std::atomic<int64_t> deadline = clock_ns(Clock::now() + limit);
  return write_all(fd, bytes.data(), bytes.size(), deadline, -1);
}

Output::~Output() {
  if (shared_) {
    lend();
  } else if (fd_ >= 0) {
    close(fd_);
  }
}

bool Output::open() {
  if (const char* name = ttyname(STDOUT_FILENO))
    fd_ = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) return true;
  // Where it cannot be opened by name, standard output itself, its flags put back after.
  saved_flags_ = fcntl(STDOUT_FILENO, F_GETFL);
  if (saved_flags_ < 0 || fcntl(STDOUT_FILENO, F_SETFL, saved_flags_ | O_NONBLOCK) != 0)
    return false;
  fd_ = STDOUT_FILENO;
  shared_ = true;
  return true;
}

void Output::lend() {
  if (shared_) fcntl(fd_, F_SETFL, saved_flags_);
}

void Output::take_back() {
  if (shared_) fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
}

bool Terminal::enter() {
  if (tcgetattr(input_fd, &saved_) != 0) return false;
  termios raw = saved_;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // At once rather than after the output drains, which a stalled terminal never does; output
  // processing stays as it was, so nothing written before is taken differently.
  if (tcsetattr(input_fd, TCSANOW, &raw) != 0) return false;
  active_ = true;
  // Alternate screen, cursor hidden, no autowrap: the last column never scrolls the picture.
  write_within(output_.fd(), "\x1B[?1049h\x1B[?25l\x1B[?7l", give_up_after);
  return true;
}

void Terminal::drop_unwritten() {
  tcflush(output_.fd(), TCOFLUSH);
}

void Terminal::restore() {
  if (!active_) return;
  active_ = false;
  write_within(output_.fd(), "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l", give_up_after);
  // Keys typed but never read stay out of the shell's way.
  tcflush(input_fd, TCIFLUSH);
  tcsetattr(input_fd, TCSANOW, &saved_);
}

}  // namespace terminal
