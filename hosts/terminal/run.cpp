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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/intro/intro.h"
#include "hosts/terminal/cell_screen.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/colour.h"
#include "hosts/terminal/console.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/scaler.h"
#include "hosts/terminal/term.h"
#include "support/pacing.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace terminal {
namespace {

constexpr int input_fd = STDIN_FILENO;
constexpr int output_fd = STDOUT_FILENO;

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void on_signal(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    resized = 1;
  } else {
    stop_signal = signal_number;
  }
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool write_all(const char* bytes, std::size_t count) {
  while (count) {
    ssize_t n = write(output_fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Raw mode and the alternate screen, and everything put back as it was.
class Terminal {
 public:
  bool enter() {
    if (tcgetattr(input_fd, &saved_) != 0) return false;
    termios raw = saved_;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_fd, TCSADRAIN, &raw) != 0) return false;
    active_ = true;
    // Alternate screen, cursor hidden, no autowrap: the last column never scrolls the picture.
    const char enter_screen[] = "\x1B[?1049h\x1B[?25l\x1B[?7l";
    write_all(enter_screen, sizeof enter_screen - 1);
    return true;
  }

  void restore() {
    if (!active_) return;
    active_ = false;
    const char leave_screen[] = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";
    write_all(leave_screen, sizeof leave_screen - 1);
    // Keys typed but never read stay out of the shell's way.
    tcsetattr(input_fd, TCSAFLUSH, &saved_);
  }

  ~Terminal() { restore(); }

 private:
  termios saved_{};
  bool active_ = false;
};

// Draws on a thread of its own, so that a slow terminal holds up only the drawing: the intro
// offers every picture, and the drawer takes the newest one each time it is ready for another.
// Pictures offered while it writes are dropped; retraces never are.
class Drawer {
 public:
  explicit Drawer(ColourMode mode) : mode_{mode} {}

  void start() {
    // Signals go to the main thread, which waits for them.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : stop_signals) sigaddset(&blocked, s);
    sigaddset(&blocked, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread_ = std::thread([this] { loop(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  void offer() {
    std::lock_guard lock(mutex_);
    vpc::take_picture(*offered_);
    fresh_ = true;
    changed_.notify_one();
  }

  void resize() {
    std::lock_guard lock(mutex_);
    resize_ = true;
    changed_.notify_one();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  bool terminal_gone() const { return gone_; }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    bool have_picture = false;
    while (true) {
      changed_.wait(lock, [&] { return quit_ || fresh_ || resize_; });
      if (quit_) return;
      if (fresh_) std::swap(offered_, drawing_), have_picture = true;
      bool resize_now = std::exchange(resize_, false);
      fresh_ = false;
      lock.unlock();
      if (resize_now) fit_terminal();
      if (have_picture) draw();
      lock.lock();
      if (gone_) return;
    }
  }

  void fit_terminal() {
    winsize size{};
    if (ioctl(output_fd, TIOCGWINSZ, &size) != 0) size = {25, 80, 0, 0};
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
    if (!write_all(bytes_.data(), bytes_.size())) gone_ = true;
  }

  const ColourMode mode_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<vpc::Picture> offered_ = std::make_unique<vpc::Picture>();
  std::unique_ptr<vpc::Picture> drawing_ = std::make_unique<vpc::Picture>();
  bool fresh_ = false, resize_ = true, quit_ = false;
  std::atomic<bool> gone_ = false;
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
  std::string console;
};

void on_console(void* context, const char* bytes, uint32_t count) {
  static_cast<Context*>(context)->console.append(bytes, count);
}

void on_moment(void* context, vpc::Moment) {
  auto* c = static_cast<Context*>(context);
  if (c->drawing) c->drawer->offer();
}

// The terminal's part in the pacing loop: its signals, its bytes through the key parser, and
// ppoll on standard input and the signal pipe. Keys go to the PC by retrace number, each typed
// key on a retrace of its own (KeyFeeder); the drawing thread presents.
class TerminalHost final : public support::PacedHost {
 public:
  explicit TerminalHost(Drawer& drawer) : drawer_{drawer} {}

  uint64_t now_ns() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count());
  }

  void read_input() override {
    if (stop_signal) stopping_ = true;
    if (drawer_.terminal_gone()) stopping_ = true;
    if (resized) resized = 0, drawer_.resize();
    parser_.tick(now_ns() / 1000000, events_);
    handle();
  }

  bool stop_asked() override { return stopping_; }

  void wait_until(uint64_t deadline_ns) override {
    const uint64_t now = now_ns();
    uint64_t wait_ns = deadline_ns > now ? deadline_ns - now : 0;
    if (uint64_t esc_ms = parser_.deadline_ms()) {
      wait_ns = std::min(wait_ns, esc_ms * 1000000 > now ? esc_ms * 1000000 - now : 0);
    }
    timespec timeout{static_cast<time_t>(wait_ns / 1000000000),
                     static_cast<long>(wait_ns % 1000000000)};
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0) return;
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t bytes[256];
      ssize_t n = read(input_fd, bytes, sizeof bytes);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        stopping_ = true;  // the terminal is gone
        return;
      }
      const uint64_t now_ms = now_ns() / 1000000;
      for (ssize_t i = 0; i < n; ++i) parser_.feed(bytes[i], now_ms, events_);
      handle();
    }
  }

  void keys_due(uint64_t retrace, uint64_t, std::vector<uint8_t>& bytes) override {
    std::vector<uint8_t> due = feeder_.take(static_cast<uint32_t>(retrace));
    bytes.insert(bytes.end(), due.begin(), due.end());
  }

 private:
  using Clock = std::chrono::steady_clock;

  void handle() {
    for (const InputEvent& event : events_) {
      if (event.kind == InputEvent::interrupt) stopping_ = true;
      if (event.kind == InputEvent::key) feeder_.press(event.pressed, vpc::machine.retraces + 1);
    }
    events_.clear();
  }

  Drawer& drawer_;
  const Clock::time_point start_ = Clock::now();
  InputParser parser_;
  KeyFeeder feeder_;
  std::vector<InputEvent> events_;
  bool stopping_ = false;
};

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : stop_signals) sigaction(s, &action, nullptr);
  sigaction(SIGWINCH, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

bool usable() {
  return isatty(input_fd) && isatty(output_fd);
}

int run(const TermOptions&) {
  if (!usable()) {
    std::fputs("korvel-intro: the intro in a terminal needs one on standard input and output\n",
               stderr);
    return 2;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("korvel-intro: pipe");
    return 1;
  }
  install_signal_handlers();

  Terminal terminal;
  if (!terminal.enter()) {
    std::perror("korvel-intro: cannot put the terminal into raw mode");
    return 1;
  }
  Drawer drawer(colour_mode_for(std::getenv("COLORTERM")));
  Context context;
  context.drawer = &drawer;
  vpc::Hooks hooks;
  hooks.context = &context;
  hooks.console = &on_console;
  hooks.moment = &on_moment;
  vpc::power_on(hooks);
  start_intro();
  drawer.start();

  TerminalHost host(drawer);
  bool running = resume_sequence();
  // One retrace at a time when behind: the drawing is on its own thread, so there is nothing to
  // batch for, and signals and keys are looked at between every two.
  support::Pacer pacer(host, 1);
  running = pacer.run(running);

  drawer.stop();
  terminal.restore();
  if (running) {
    // Stopped from outside: the intro still ends its own way, Esc and all, only unseen and
    // unpaced, so that the end text comes out as always.
    context.drawing = false;
    support::finish_unseen();
  }
  std::string end_text = with_screen_wraps(context.console);
  write_all(end_text.data(), end_text.size());
  return vpc::machine.exit_code;
}

}  // namespace terminal
