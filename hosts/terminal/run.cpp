#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/intro/intro.h"
#include "core/intro/intro_table.h"
#include "hosts/terminal/cell_screen.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/colour.h"
#include "hosts/terminal/end_text.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/scaler.h"
#include "hosts/terminal/term.h"
#include "support/exit_code.h"
#include "support/pacing.h"
#include "support/text_screen.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace terminal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int input_fd = STDIN_FILENO;

// How long the end, or a suspension, waits for a terminal that takes no more bytes (a stalled
// link, a pty nobody reads) before it gives up what is still to be written: first for the frame
// being drawn, then for putting the terminal back, then for the end text.
constexpr auto give_up_after = std::chrono::milliseconds(500);

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t suspend_asked = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t wake_fd = -1;  // the signal pipe's write end while the handlers are in

void on_signal(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    resized = 1;
  } else if (signal_number == SIGTSTP) {
    suspend_asked = 1;
  } else if (signal_number == SIGCONT) {
    continued = 1;
  } else if (!stop_signal) {
    stop_signal = signal_number;
  }
  if (wake_fd >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(wake_fd, &byte, 1);
  }
  errno = saved_errno;
}

constexpr int host_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t host_signal_count = sizeof host_signals / sizeof host_signals[0];

int64_t clock_ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A pipe that wakes a poll, both ends nonblocking, closed with its owner.
class WakePipe {
 public:
  WakePipe() = default;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  ~WakePipe() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }

  bool open() { return pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void poke() {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(fds_[1], &byte, 1);
  }
  void drain() { drain(fds_[0]); }
  static void drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

// The host's signal handlers, in while it lives, and whatever was there before put back after.
class SignalHandlers {
 public:
  SignalHandlers() = default;
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;
  ~SignalHandlers() {
    if (!installed_) return;
    for (std::size_t i = 0; i < host_signal_count; ++i)
      sigaction(host_signals[i], &saved_[i], nullptr);
    sigaction(SIGPIPE, &saved_pipe_, nullptr);
    wake_fd = -1;
  }

  bool install() {
    if (!pipe_.open()) return false;
    stop_signal = 0;
    resized = 0;
    suspend_asked = 0;
    continued = 0;
    wake_fd = pipe_.write_end();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < host_signal_count; ++i) {
      sigaction(host_signals[i], &action, &saved_[i]);
      // A parent that ignores SIGTSTP has no way to bring a stopped program back: then it is
      // never stopped, by Ctrl+Z neither.
      if (host_signals[i] == SIGTSTP && saved_[i].sa_handler == SIG_IGN) {
        sigaction(SIGTSTP, &saved_[i], nullptr);
        suspendable_ = false;
      }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_pipe_);
    installed_ = true;
    return true;
  }

  int wake_read_end() const { return pipe_.read_end(); }
  bool suspendable() const { return suspendable_; }

 private:
  WakePipe pipe_;  // first in, last out: closed only after the handlers that write to it are gone
  struct sigaction saved_[host_signal_count] {};
  struct sigaction saved_pipe_ {};
  bool installed_ = false;
  bool suspendable_ = true;
};

enum class Written { all, gone, stalled };

// Writes all of bytes to a nonblocking terminal, waiting for room as long as it takes bytes,
// but no later than deadline_ns (on Clock; 0 for none). A poke on wake_fd (-1 for none) ends a
// wait, so that a deadline set meanwhile is seen.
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
      WakePipe::drain(wake_fd);
  }
  return Written::all;
}

Written write_within(int fd, std::string_view bytes, Clock::duration limit) {
  const std::atomic<int64_t> deadline = clock_ns(Clock::now() + limit);
  return write_all(fd, bytes.data(), bytes.size(), deadline, -1);
}

// The terminal on standard output, written without ever blocking. It is opened anew so that
// its nonblocking mode is this program's own, not that of the shell's file shared with it.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (shared_) {
      lend();
    } else if (fd_ >= 0) {
      close(fd_);
    }
  }

  bool open() {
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

  int fd() const { return fd_; }

  // While stopped, standard output shared with the shell is left as the shell had it.
  void lend() {
    if (shared_) fcntl(fd_, F_SETFL, saved_flags_);
  }
  void take_back() {
    if (shared_) fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
  }

 private:
  int fd_ = -1;
  bool shared_ = false;
  int saved_flags_ = 0;
};

// Raw mode and the alternate screen, and everything put back as it was, never waiting long for
// a terminal that takes nothing.
class Terminal {
 public:
  explicit Terminal(const Output& output) : output_{output} {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { restore(); }

  bool enter() {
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

  // What was written and not yet taken, a stalled frame's remains, out of the way of what follows.
  void drop_unwritten() { tcflush(output_.fd(), TCOFLUSH); }

  void restore() {
    if (!active_) return;
    active_ = false;
    write_within(output_.fd(), "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l", give_up_after);
    // Keys typed but never read stay out of the shell's way.
    tcflush(input_fd, TCIFLUSH);
    tcsetattr(input_fd, TCSANOW, &saved_);
  }

 private:
  const Output& output_;
  termios saved_{};
  bool active_ = false;
};

// Draws on a thread of its own, so that a slow terminal holds up only the drawing: the intro
// offers every picture, and the drawer takes the newest one each time it is ready for another.
// Pictures offered while it writes are dropped; retraces never are.
class Drawer {
 public:
  Drawer(ColourMode mode, int fd) : mode_{mode}, fd_{fd} {}
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;
  ~Drawer() { stop(); }

  bool start() {
    if (!wake_.open()) return false;
    // Signals go to the main thread, which waits for them.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : host_signals) sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread_ = std::thread([this] { loop(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
  }

  void offer() {
    std::lock_guard lock(mutex_);
    vpc::take_picture(*offered_);
    fresh_ = true;
    changed_.notify_one();
  }

  // Fits the picture to the terminal's size again and writes all of it anew.
  void redraw_all() {
    std::lock_guard lock(mutex_);
    refit_ = true;
    changed_.notify_one();
  }

  // Stops drawing, so that the terminal can be had for something else: the frame being written
  // gets give_up_after to go out and is cut short after it.
  void hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    cut_short_soon();
    idle_.wait(lock, [&] { return !busy_; });
    deadline_ns_ = 0;
  }

  // Draws again after hold, the whole picture, on a terminal that may be another size.
  void carry_on() {
    std::lock_guard lock(mutex_);
    held_ = false;
    refit_ = true;
    changed_.notify_one();
  }

  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      cut_short_soon();
      changed_.notify_one();
    }
    thread_.join();
  }

  bool terminal_gone() const { return gone_; }
  // Whether a frame was cut short since the last asking, its bytes left in the terminal's queue.
  bool was_cut_short() { return stalled_.exchange(false); }

 private:
  void cut_short_soon() {
    deadline_ns_ = clock_ns(Clock::now() + give_up_after);
    wake_.poke();
  }

  void loop() {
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

  void fit_terminal() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0) size = {25, 80, 0, 0};
    Layout layout = fit(size.ws_col, size.ws_row);
    screen_.reset(size.ws_col, size.ws_row, layout, mode_);
    scaler_.resize(layout.columns, 2 * layout.rows);
  }

  void draw() {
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

  const ColourMode mode_;
  const int fd_;
  std::thread thread_;
  WakePipe wake_;  // ends a wait for the terminal when a deadline is set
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

struct Context {
  Drawer* drawer = nullptr;
  bool drawing = true;
};

void on_moment(void* context, vpc::Moment) {
  auto* c = static_cast<Context*>(context);
  if (c->drawing) c->drawer->offer();
}

// The terminal's part in the pacing loop: its signals, its bytes through the key parser, and
// ppoll on standard input and the signal pipe. Keys go to the PC by retrace number, each typed
// key on a retrace of its own (KeyFeeder); the drawing thread presents.
class TerminalHost final : public support::PacedHost {
 public:
  TerminalHost(Output& output, Terminal& terminal, Drawer& drawer, const SignalHandlers& signals)
      : output_{output},
        terminal_{terminal},
        drawer_{drawer},
        wake_fd_{signals.wake_read_end()},
        suspendable_{signals.suspendable()} {}

  // The VGA's clock, which stands still while the program is stopped.
  uint64_t now_ns() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
  }

  void read_input() override {
    if (stop_signal) stop(stop_signal);
    if (drawer_.terminal_gone()) stop(SIGHUP);
    if (resized) resized = 0, drawer_.redraw_all();
    if (suspend_asked && !ending_signal_) suspend();
    if (continued) take_the_terminal_back();
    parser_.tick(parser_ms(), events_);
    handle();
  }

  bool stop_asked() override { return ending_signal_ != 0; }

  void wait_until(uint64_t deadline_ns) override {
    const uint64_t now = now_ns();
    uint64_t wait_ns = deadline_ns > now ? deadline_ns - now : 0;
    if (uint64_t esc_ms = parser_.deadline_ms()) {
      const uint64_t parser_now_ns = parser_ns();
      wait_ns = std::min(wait_ns,
                         esc_ms * 1000000 > parser_now_ns ? esc_ms * 1000000 - parser_now_ns : 0);
    }
    timespec timeout{static_cast<time_t>(wait_ns / 1000000000),
                     static_cast<long>(wait_ns % 1000000000)};
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0) return;
    if (fds[1].revents & POLLIN) WakePipe::drain(wake_fd_);
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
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
  }

  void keys_due(uint64_t retrace, uint64_t, std::vector<uint8_t>& bytes) override {
    std::vector<uint8_t> due = feeder_.take(static_cast<uint32_t>(retrace));
    bytes.insert(bytes.end(), due.begin(), due.end());
  }

  void retrace_run(uint64_t retrace) override { last_run_ = retrace; }

  // The signal that ended the run (Ctrl+C as SIGINT, a terminal gone as SIGHUP), or 0.
  int ending_signal() const { return ending_signal_; }

 private:
  void stop(int signal_number) {
    if (!ending_signal_) ending_signal_ = signal_number;
  }

  void handle() {
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const InputEvent event = events_[i];
      if (event.kind == InputEvent::interrupt) stop(SIGINT);
      if (event.kind == InputEvent::suspend && suspendable_ && !ending_signal_) suspend();
      if (event.kind == InputEvent::key) feeder_.press(event.pressed, vpc::machine.retraces + 1);
    }
    events_.clear();
  }

  // Ctrl+Z or SIGTSTP: as any full-screen program, the terminal put back for the shell, then
  // stopped as SIGTSTP stops a program; on SIGCONT the picture comes back.
  void suspend() {
    suspend_asked = 0;
    drawer_.hold();
    if (drawer_.was_cut_short()) terminal_.drop_unwritten();
    terminal_.restore();
    struct sigaction stop_now {
    }, ours{};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, &ours);
    output_.lend();
    raise(SIGTSTP);
    output_.take_back();
    sigaction(SIGTSTP, &ours, nullptr);
    go_on();
  }

  // SIGCONT after a stop that was not ours (SIGSTOP): the terminal may have been anyone's since.
  void take_the_terminal_back() {
    drawer_.hold();
    if (drawer_.was_cut_short()) terminal_.drop_unwritten();
    terminal_.restore();
    go_on();
  }

  void go_on() {
    continued = 0;
    if (!terminal_.enter()) {
      stop(SIGHUP);
      return;
    }
    drawer_.carry_on();
    // No retraces passed while stopped: the intro goes on from the last one run, not racing
    // through the ones the wall clock missed.
    start_ = Clock::now() - std::chrono::nanoseconds(vpc::retrace_due_ns(last_run_));
  }

  // The key parser's clock, which does not stand still: a lone Esc is a pause in real time.
  uint64_t parser_ns() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch_).count());
  }
  uint64_t parser_ms() const { return parser_ns() / 1000000; }

  Output& output_;
  Terminal& terminal_;
  Drawer& drawer_;
  const int wake_fd_;
  const bool suspendable_;
  const Clock::time_point epoch_ = Clock::now();
  Clock::time_point start_ = epoch_;
  uint64_t last_run_ = 0;
  InputParser parser_;
  KeyFeeder feeder_;
  std::vector<InputEvent> events_;
  int ending_signal_ = 0;
};

}  // namespace

bool usable() {
  return isatty(input_fd) && isatty(STDOUT_FILENO);
}

int run(const TermOptions&) {
  if (!usable()) {
    std::fputs("korvel-intro: the intro in a terminal needs one on standard input and output\n",
               stderr);
    return support::exit_bad_usage;
  }
  // Each of these is undone by its destructor on every way out, in the reverse order.
  SignalHandlers signals;
  if (!signals.install()) {
    std::perror("korvel-intro: pipe");
    return support::exit_failed;
  }
  Output output;
  if (!output.open()) {
    std::perror("korvel-intro: cannot write to the terminal without blocking");
    return support::exit_failed;
  }
  Terminal terminal(output);
  if (!terminal.enter()) {
    std::perror("korvel-intro: cannot put the terminal into raw mode");
    return support::exit_failed;
  }
  const ColourMode colour_mode = colour_mode_for(std::getenv("COLORTERM"));
  Drawer drawer(colour_mode, output.fd());
  Context context;
  context.drawer = &drawer;
  vpc::Hooks hooks;
  hooks.context = &context;
  hooks.moment = &on_moment;
  vpc::power_on(hooks);
  start_intro();
  if (!drawer.start()) {
    std::perror("korvel-intro: pipe");
    return support::exit_failed;
  }

  TerminalHost host(output, terminal, drawer, signals);
  bool running = resume_sequence();
  // One retrace at a time when behind: the drawing is on its own thread, so there is nothing to
  // batch for, and signals and keys are looked at between every two.
  support::Pacer pacer(host, 1);
  running = pacer.run(running);

  drawer.stop();
  if (drawer.was_cut_short()) terminal.drop_unwritten();
  terminal.restore();
  if (running) {
    // Stopped from outside: the intro still ends its own way, Esc and all, only unseen and
    // unpaced, so that the end screen comes out as always.
    context.drawing = false;
    support::finish_unseen();
  }
  // A board's end screen written into text memory has colours of its own to keep.
  const bool coloured = !intro_table.end_text && isatty(STDOUT_FILENO);
  write_within(output.fd(),
               coloured ? coloured_screen_text(vpc::machine, colour_mode)
                        : support::screen_as_text(vpc::machine),
               give_up_after);
  if (int signal_number = host.ending_signal()) return support::exit_signalled(signal_number);
  return vpc::machine.exit_code;
}

}  // namespace terminal
