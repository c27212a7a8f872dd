// korvel-intro door: one caller, on the line the board hands over.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "hosts/callers/callers.h"
#include "hosts/callers/dropfile.h"
#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/switchboard.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/stop_signals.h"

namespace callers {
namespace {

// The descriptors' modes as the board left them, put back however the door ends.
class LineModes {
 public:
  explicit LineModes(const Line& line) : line_{line} {
    for (int i = 0; i < 2; ++i) flags_[i] = fcntl(fd(i), F_GETFL);
    tty_ = isatty(line.in_fd) && tcgetattr(line.in_fd, &saved_) == 0;
  }
  ~LineModes() {
    if (tty_) tcsetattr(line_.in_fd, TCSADRAIN, &saved_);
    for (int i = 0; i < 2; ++i) {
      if (flags_[i] >= 0) fcntl(fd(i), F_SETFL, flags_[i]);
    }
  }
  // Keys as they are typed, nothing echoed or translated, and neither side ever blocking.
  bool set() {
    if (tty_) {
      termios raw = saved_;
      cfmakeraw(&raw);
      if (tcsetattr(line_.in_fd, TCSANOW, &raw) != 0) return false;
    }
    for (int i = 0; i < 2; ++i) {
      if (flags_[i] < 0 || fcntl(fd(i), F_SETFL, flags_[i] | O_NONBLOCK) != 0) return false;
    }
    return true;
  }
  bool tty() const { return tty_; }

 private:
  int fd(int i) const { return i == 0 ? line_.in_fd : line_.out_fd; }
  Line line_;
  int flags_[2] = {-1, -1};
  termios saved_{};
  bool tty_ = false;
};

bool is_socket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

int door(const DoorOptions& options) {
  Line line{STDIN_FILENO, STDOUT_FILENO, false, ""};
  bool telnet = false;
  if (options.dropfile) {
    DropFile drop;
    std::string error;
    if (!read_door32_sys(*options.dropfile, drop, error)) {
      return support::fail(error, support::exit_bad_usage);
    }
    if (drop.comm_type == DropFile::telnet) {
      if (!is_socket(drop.handle)) {
        return support::fail(*options.dropfile + ": line 2 names handle " +
                                 std::to_string(drop.handle) + ", which is not an open socket",
                             support::exit_bad_usage);
      }
      line = {drop.handle, drop.handle, true, ""};
      telnet = true;
    }
  } else if (is_socket(STDIN_FILENO)) {
    // Started by inetd or a socket unit: the caller's telnet connection itself.
    line = {STDIN_FILENO, STDIN_FILENO, true, ""};
    telnet = true;
  }

  auto rehearsal = std::make_unique<ExitRehearsal>();
  std::string error;
  if (!rehearse_exit(*rehearsal, error)) return support::fail(error, support::exit_failed);

  support::StopSignals signals(support::StopSignals::Mode::job_control);
  if (!signals.ready()) {
    return support::fail(support::cannot("make a pipe for signals", errno), support::exit_failed);
  }
  LineModes modes(line);
  if (!modes.set()) {
    return support::fail(support::cannot("set up the caller's line", errno), support::exit_failed);
  }

  SessionSetup setup;
  setup.telnet = telnet;
  setup.rendering = options.rendering;
  setup.frames = options.frames ? options.frames : rehearsal->pass_frames;
  line.tty = modes.tty();
  if (modes.tty()) {
    winsize size{};
    if (ioctl(line.in_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      // Clamped as every size a caller's terminal reports, when the profile is made.
      setup.known.columns = size.ws_col;
      setup.known.rows = size.ws_row;
    }
    if (const char* term = std::getenv("TERM")) {
      std::string type;
      for (const char* c = term; *c && type.size() < max_terminal_type; ++c) {
        if (*c > ' ' && *c < 0x7F) type += static_cast<char>(std::tolower(*c));
      }
      setup.known.terminal_type = type;
    }
  }

  Switchboard board(*rehearsal, signals);
  board.log_only_hang_ups();
  board.add(line, setup);
  board.run();
  const int signal_number = support::StopSignals::caught();
  // The board hanging up the line is the caller's hang-up, which ends a door quietly.
  if (signal_number && signal_number != SIGHUP) return support::exit_signalled(signal_number);
  return support::exit_ran;
}

}  // namespace callers
