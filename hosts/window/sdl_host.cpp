#include "hosts/window/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/intro/intro.h"
#include "core/platform/platform.h"
#include "hosts/window/end_screen.h"
#include "hosts/window/input.h"
#include "hosts/window/screen.h"
#include "hosts/window/stats.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/pacing.h"
#include "support/sound_output.h"
#include "support/stop_signals.h"
#include "support/text_screen.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace window {
namespace {

// Should the host fall far behind (a stopped process, a dragged window) it runs this many frames
// before it looks at its window again; every frame is still run, none skipped.
constexpr uint64_t most_frames_at_once = 70;

// The intro's picture as it stood at its latest Moment.
struct Captured {
  vpc::Picture picture;
  uint64_t number = 0;                    // pictures so far
  bool fading = false;                    // the latest is one of the fade's
  bool printed = false;                   // the intro has printed its end text
  bool ended = false;                     // the intro has run to its end
  bool text_out = false;                  // the end text is on standard output
  support::SoundOutput* sound = nullptr;  // a board's tune, when it plays
};

// The end text is printed once the intro has ended, as lines of what the screen shows.
void on_console(void* context, const char*, uint32_t count) {
  if (count > 0) static_cast<Captured*>(context)->printed = true;
}

// An end screen written into text memory prints nothing; it is on screen once the intro exits.
void print_end_text(Captured& captured) {
  if ((!captured.printed && !vpc::machine.exited) || captured.text_out) return;
  captured.text_out = true;
  const std::string text = support::screen_as_text(vpc::machine);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The run under way, for the X server's going away, which Xlib reports where it notices it.
Captured* the_run = nullptr;

// Xlib's own handler prints two lines and exits at once, the end text never printed. This one
// says it in one line, runs the rest of the intro unseen as closing the window does, prints the
// end text and exits 1; it must not return, and nothing of SDL or X may be touched again.
extern "C" int on_display_lost(void*) {
  const char* display = std::getenv("DISPLAY");
  support::say(std::string("the connection to display ") + (display ? display : "") +
               " was lost; the intro ran to its end unseen");
  if (the_run) {
    if (!the_run->ended) support::finish_unseen();
    print_end_text(*the_run);
  }
  std::fflush(stdout);  // standard error is unbuffered
  _exit(support::exit_failed);
}

// Xlib is in the process when SDL's X11 driver is; its handler is replaced through it directly,
// so that the build needs no X headers.
void watch_the_x_connection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
    set(&on_display_lost);
  }
  dlclose(xlib);  // only drops the count this took; SDL keeps it loaded
}

void on_opl_write(void* context, uint64_t sample, uint8_t reg, uint8_t value) {
  support::SoundOutput::opl_write(static_cast<Captured*>(context)->sound, sample, reg, value);
}

void on_moment(void* context, vpc::Moment moment) {
  auto& captured = *static_cast<Captured*>(context);
  vpc::take_picture(captured.picture);
  captured.fading = moment == vpc::Moment::dac_write;
  ++captured.number;
}

// The window's part in the pacing loop: SDL's events and wait, the newest picture presented.
class WindowHost final : public support::PacedHost {
 public:
  WindowHost(Screen& screen, Input& input, Stats& stats, const Captured& captured,
             const WindowOptions& options)
      : screen_{screen}, input_{input}, stats_{stats}, captured_{captured}, options_{options} {}

  // The mode set is where the VGA's clock starts: retrace k is due k frames after it.
  void clock_starts() {
    start = Clock::now();
    input_.clock_starts();
  }

  Clock::time_point start{};

  uint64_t now_ns() override {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    return since.count() > 0 ? static_cast<uint64_t>(since.count()) : 0;
  }
  void read_input() override { input_.drain(); }
  bool stop_asked() override { return input_.quit; }  // closed, or a stop signal
  void wait_until(uint64_t deadline_ns) override {
    input_.wait_until(start + std::chrono::nanoseconds(deadline_ns));
  }
  void keys_due(uint64_t retrace, uint64_t due_ns, std::vector<uint8_t>& bytes) override {
    input_.keys().take_due(due_ns, bytes);
    if (options_.esc_frame != 0 && retrace == options_.esc_frame) bytes.push_back(esc_make_code);
  }
  void retrace_run(uint64_t retrace) override {
    if (stats_.wanted()) stats_.retrace_run(retrace, start, Clock::now());
  }
  void present() override {
    // The sound first: presenting may wait for the display's vsync.
    if (captured_.sound) captured_.sound->frames_run(vpc::machine.retraces);
    if (captured_.number != shown_) {
      screen_.show(vpc::view_of(captured_.picture), input_.redraw);
      shown_ = captured_.number;
      input_.redraw = false;
      stats_.presented(captured_.fading);
    } else if (input_.redraw) {
      screen_.redraw();
      input_.redraw = false;
    }
  }

 private:
  Screen& screen_;
  Input& input_;
  Stats& stats_;
  const Captured& captured_;
  const WindowOptions& options_;
  uint64_t shown_ = 0;
};

// What the display variables name, for saying that none of it could be reached.
std::string unreachable_display() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  std::string named;
  if (wayland && *wayland) named = "Wayland display " + std::string(wayland);
  if (x11 && *x11) named += (named.empty() ? "" : " and ") + std::string("display ") + x11;
  if (named.empty()) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return named + " cannot be reached";
}

// Without a display SDL falls back to drivers that draw into memory where nobody sees it; a
// user who asks for one by name gets it.
bool shows_on_a_display(std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool unseen =
      driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (!unseen || (asked && std::strcmp(asked, driver) == 0)) return true;
  error = unreachable_display();
  return false;
}

// SDL tries Wayland even where no compositor was named, and libwayland then prints a line of its
// own when XDG_RUNTIME_DIR is unset: without WAYLAND_DISPLAY every driver but Wayland's is tried,
// in SDL's order. Drivers a user names are left as they are.
void drivers_to_try() {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((asked && *asked) || (wayland && *wayland)) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || std::strcmp(name, "wayland") == 0) continue;
    drivers += (drivers.empty() ? "" : ",") + std::string(name);
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

int run_in(Screen& screen, const WindowOptions& options, Clock::time_point called) {
  SDL_StopTextInput();  // scan codes are all the intro takes; no input method in between
  Stats stats(called);
  Input input(screen);
  auto owned = std::make_unique<Captured>();  // 64 KB: kept off the stack
  Captured& captured = *owned;
  WindowHost host(screen, input, stats, captured, options);
  vpc::Hooks hooks;
  hooks.context = &captured;
  hooks.console = &on_console;
  hooks.moment = &on_moment;
  support::SoundOutput sound;
  if (!options.mute && sound.open()) {
    captured.sound = &sound;
    hooks.opl_write = &on_opl_write;
    input.sound = &sound;
  }
  vpc::power_on(hooks);
  the_run = &captured;
  start_intro();
  bool running = resume_sequence();  // start-up: the mode set, the palette, the first scroll
  // The black screen the mode set leaves, drawn once before the clock starts: the renderer's
  // first draw through its textures is far slower than the rest.
  vpc::take_picture(captured.picture);
  screen.show(vpc::view_of(captured.picture));
  host.clock_starts();

  support::Pacer pacer(host, most_frames_at_once);
  running = pacer.run(running);
  input.to_pc = false;
  if (running) {
    sound.close();             // what is left of the intro runs unheard
    support::finish_unseen();  // closed: the end text all the same
  }
  captured.ended = true;
  print_end_text(captured);
  if (!running && !input.quit) {
    sound.play_out(std::chrono::duration_cast<std::chrono::seconds>(end_screen_time).count() *
                   vpc::opl_samples_per_second);
    show_end_screen(screen, input, host.start);
  }
  sound.close();
  stats.report(input.first_esc_at, screen.presenting_through());
  if (stats.wanted() && captured.sound) support::report("window", sound.report());
  the_run = nullptr;  // its end text is out
  if (const int signal = support::StopSignals::caught()) return support::exit_signalled(signal);
  return vpc::machine.exit_code;
}

}  // namespace

std::optional<int> run(const WindowOptions& options, std::string& error) {
  Clock::time_point called = Clock::now();
  // The host keeps time itself; the display's vsync only decides when a picture is seen.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // SIGINT and SIGTERM would only close the window, as if the user had; the exit code says
  // which signal it was.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const support::StopSignals stop_signals;
  drivers_to_try();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = unreachable_display() + " (" + SDL_GetError() + ")";
    SDL_Quit();
    return std::nullopt;
  }
  std::optional<int> code;
  if (shows_on_a_display(error)) {
    Screen screen;
    if (screen.open(options, error)) {
      watch_the_x_connection();
      code = run_in(screen, options, called);
    }
  }
  SDL_Quit();
  return code;
}

}  // namespace window
