#include "hosts/window/sdl_host.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "core/intro/intro.h"
#include "core/platform/platform.h"
#include "hosts/window/dac_colours.h"
#include "hosts/window/geometry.h"
#include "hosts/window/scan_codes.h"
#include "hosts/window/screenshot.h"
#include "hosts/window/sharp_scale.h"
#include "support/png.h"
#include "support/text_screen.h"
#include "vpc/retrace_clock.h"
#include "vpc/virtual_pc.h"

namespace window {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto end_screen_time = std::chrono::seconds(5);
// Should the host fall far behind (a stopped process, a dragged window) it runs this many frames
// before it looks at its window again; every frame is still run, none skipped.
constexpr uint64_t most_frames_at_once = 70;
// Closing the window ends the intro as Esc does, without waiting for the clock; the fade and the
// end text take well under this many frames.
constexpr uint64_t most_frames_to_finish = 100'000;

constexpr Size graphics_size{vpc::screen_width, vpc::screen_height};
constexpr Size text_size{support::pixels_wide, support::pixels_high};

// The intro's picture as it stood at its latest Moment: the frame buffer and the DAC then.
struct Captured {
  uint8_t indices[vpc::screen_bytes];
  uint8_t dac[256 * 3];
  uint64_t number = 0;  // pictures so far
  bool fading = false;  // the latest is one of the fade's
};
Captured captured;

void on_console(void*, const char* bytes, uint32_t count) {
  std::fwrite(bytes, 1, count, stdout);
  std::fflush(stdout);
}

void capture() {
  std::memcpy(captured.indices, vpc::machine.graphics_memory, sizeof captured.indices);
  std::memcpy(captured.dac, vpc::machine.dac, sizeof captured.dac);
}

void on_moment(void*, vpc::Moment moment) {
  capture();
  captured.fading = moment == vpc::Moment::dac_write;
  ++captured.number;
}

void send_to_keyboard(const KeyBytes& key) {
  for (uint8_t i = 0; i < key.count; ++i) vpc::keyboard_sends(key.bytes[i]);
}

uint64_t ns_between(Clock::time_point from, Clock::time_point to) {
  if (to <= from) return 0;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Mesa's software rasterisers and SDL's own: there a plain copy of a picture scaled on the CPU
// costs about half of a second pass with filtering on the "GPU".
bool renders_in_software(SDL_Renderer* renderer) {
  const char* asked = SDL_getenv("KORVEL_WINDOW_SCALING");
  if (asked && std::strcmp(asked, "cpu") == 0) return true;
  if (asked && std::strcmp(asked, "gpu") == 0) return false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned gl_renderer = 0x1F01;
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                  std::strstr(name, "swrast"));
}

// The window, its renderer and the textures the picture passes through.
class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  ~Screen() {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (graphics_) SDL_DestroyTexture(graphics_);
    if (text_) SDL_DestroyTexture(text_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(const WindowOptions& options, std::string& error) {
    aspect_ = display_aspect(options.square_pixels);
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    Size size = window_size({usable.w, usable.h}, options.scale, aspect_);
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Korvel BBS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
    if (!window_) return failed("no window", error);
    // Presented at the display's own refresh: once per frame at 70 Hz, the newest at 60 Hz.
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return failed("no renderer", error);
    cpu_scaling_ = renders_in_software(renderer_) || !SDL_RenderTargetSupported(renderer_);
    graphics_ = streaming_texture(graphics_size);
    text_ = streaming_texture(text_size);
    if (!graphics_ || !text_) return failed("no texture", error);
    show_cursor_for(options.fullscreen);
    clear();
    return true;
  }

  void toggle_fullscreen() {
    bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    show_cursor_for(!fullscreen);
  }

  void show_graphics(const Captured& picture) {
    show(picture.indices, picture.dac, graphics_, graphics_size);
  }

  // The end screen's 640 x 400 indices, through the DAC as it stands.
  void show_text(const uint8_t* indices, const uint8_t* dac) {
    show(indices, dac, text_, text_size);
  }

  // After the window was resized or uncovered.
  void redraw() {
    if (shown_) draw();
  }

  // The picture on show, in the current directory; where it went on standard error.
  void screenshot() const {
    if (!shown_) return;
    vpc::PictureView shot{static_cast<uint32_t>(shown_size_.width),
                          static_cast<uint32_t>(shown_size_.height), shown_indices_.data(),
                          shown_dac_};
    std::string raw, upscaled, error;
    if (!write_screenshots("", shot, raw, upscaled, error)) {
      std::fprintf(stderr, "korvel-intro: no screenshot: %s\n", error.c_str());
      return;
    }
    char directory[4096];
    const char* where = getcwd(directory, sizeof directory) ? directory : ".";
    std::fprintf(stderr, "korvel-intro: screenshot %s/%s and %s\n", where, raw.c_str(),
                 upscaled.c_str());
  }

 private:
  void show(const uint8_t* indices, const uint8_t* dac, SDL_Texture* texture, Size size) {
    static uint32_t rgb[text_size.width * text_size.height];
    uint32_t count = static_cast<uint32_t>(size.width * size.height);
    indices_to_rgb(indices, count, dac, rgb);
    // Kept for a screenshot: the next picture may be computed before one is asked for.
    std::memcpy(shown_indices_.data(), indices, count);
    std::memcpy(shown_dac_, dac, sizeof shown_dac_);
    shown_pixels_ = rgb;
    shown_ = texture;
    shown_size_ = size;
    if (!cpu_scaling_) SDL_UpdateTexture(texture, nullptr, rgb, size.width * 4);
    draw();
  }

  bool failed(const char* what, std::string& error) {
    error = std::string(what) + ": " + SDL_GetError();
    return false;
  }

  SDL_Texture* streaming_texture(Size size) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
  }

  void show_cursor_for(bool fullscreen) { SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); }

  void clear() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }

  void draw() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    Rect to = picture_rect({width, height}, aspect_);
    SDL_Rect destination{to.x, to.y, to.width, to.height};
    SDL_Texture* source = cpu_scaling_ ? scaled_on_cpu(to) : scaled_on_gpu(to);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (source) SDL_RenderCopy(renderer_, source, nullptr, &destination);
    SDL_RenderPresent(renderer_);
  }

  // The picture scaled on the CPU along each axis that the destination is no whole multiple
  // of; along the others a plain copy enlarges it exactly, with less to upload.
  SDL_Texture* scaled_on_cpu(Rect to) {
    if (to.width <= 0 || to.height <= 0) return nullptr;
    Size size{to.width % shown_size_.width ? to.width : shown_size_.width,
              to.height % shown_size_.height ? to.height : shown_size_.height};
    if (!scaled_ || scaled_size_.width != size.width || scaled_size_.height != size.height ||
        scaled_from_.width != shown_size_.width || scaled_from_.height != shown_size_.height) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = streaming_texture(size);
      scaled_size_ = size;
      scaled_from_ = shown_size_;
      columns_ = axis_taps(shown_size_.width, size.width);
      rows_ = axis_taps(shown_size_.height, size.height);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!scaled_ || SDL_LockTexture(scaled_, nullptr, &pixels, &pitch) != 0) return nullptr;
    sharp_scale(shown_pixels_, shown_size_.width, shown_size_.height, columns_, rows_,
                static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(scaled_);
    return scaled_;
  }

  // Whole pixel copies up to the largest whole multiple of the picture that fits, then one smooth
  // step for the rest, so pixels stay sharp and evenly sized at any window size.
  SDL_Texture* scaled_on_gpu(Rect to) {
    Size factor = integer_prescale(shown_size_, to);
    Size enlarged{shown_size_.width * factor.width, shown_size_.height * factor.height};
    SDL_Texture* source = shown_;
    if (enlarged.width != to.width || enlarged.height != to.height) {
      if (!prescaled_ || prescaled_size_.width != enlarged.width ||
          prescaled_size_.height != enlarged.height) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                       enlarged.width, enlarged.height);
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        prescaled_size_ = enlarged;
      }
      if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, shown_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = prescaled_;
      }
    }
    return source;
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_ = nullptr;
  SDL_Texture* text_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  Size prescaled_size_{0, 0};
  SDL_Texture* shown_ = nullptr;
  const uint32_t* shown_pixels_ = nullptr;
  Size shown_size_{0, 0};
  std::vector<uint8_t> shown_indices_ = std::vector<uint8_t>(text_size.width * text_size.height);
  uint8_t shown_dac_[256 * 3] = {};
  Size aspect_{4, 3};
  bool cpu_scaling_ = false;
  SDL_Texture* scaled_ = nullptr;
  Size scaled_size_{0, 0};
  Size scaled_from_{0, 0};
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

// What the user does: keys for the PC, the host's own keys, the window's events.
class Input {
 public:
  explicit Input(Screen& screen) : screen_{screen} {}

  bool quit = false;
  bool redraw = false;
  bool fresh_key = false;            // a key went down (no repeat or modifier) since last asked
  Clock::time_point first_esc_at{};  // when the user's first Esc went down
  bool to_pc = true;                 // while the intro runs, keys reach its keyboard

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw = true;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        redraw = true;
        break;
      case SDL_KEYDOWN:
        key_down(event.key);
        break;
      case SDL_KEYUP:
        key_up(event.key);
        break;
      default:
        break;
    }
  }

  void drain() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
  }

  // The VGA's clock starts now: key times are taken from here on.
  void clock_starts() { ticks_at_start_ = SDL_GetTicks(); }

  // Bytes of keys typed by the time retrace is due reach the keyboard after that retrace. A key
  // goes to the frame it was typed in, however late the loop came to read it: a press and release
  // that the loop read together (a slow machine, a long present) still span the frames between.
  void deliver_keys_due(uint64_t retrace_ns) {
    while (!pending_.empty() && pending_.front().at_ns <= retrace_ns) {
      send_to_keyboard(pending_.front().bytes);
      pending_.pop_front();
    }
  }

  // Sleeps until the deadline or the next event, whichever is first; no spinning.
  void wait_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() >= 1) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) handle(event);
      return;
    }
    std::this_thread::sleep_until(deadline);
  }

 private:
  static bool is_fullscreen_key(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
    return code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT));
  }

  static bool is_screenshot_key(const SDL_KeyboardEvent& key) {
    return key.keysym.scancode == SDL_SCANCODE_F5 && (key.keysym.mod & KMOD_CTRL);
  }

  // Shift, Ctrl, Alt and the Windows keys put no keystroke in the BIOS buffer, so they are not
  // the key that closes the end screen; Ctrl+F5 can shoot it.
  static bool is_modifier(SDL_Scancode code) {
    return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI;
  }

  void key_down(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES) return;
    if (host_held_[code]) return;  // a host key's repeats
    if (!key.repeat && (is_fullscreen_key(key) || is_screenshot_key(key))) {
      host_held_[code] = true;
      if (is_screenshot_key(key)) {
        screen_.screenshot();
      } else {
        screen_.toggle_fullscreen();
      }
      return;
    }
    if (!key.repeat && !is_modifier(code)) fresh_key = true;
    if (code == SDL_SCANCODE_ESCAPE && first_esc_at == Clock::time_point{}) {
      first_esc_at = Clock::now();
    }
    // A held key repeats its make code, as a PC keyboard's typematic repeat does.
    if (to_pc) queue(key.timestamp, press_bytes(code));
  }

  void key_up(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES) return;
    if (host_held_[code]) {
      host_held_[code] = false;
      return;
    }
    if (to_pc) queue(key.timestamp, release_bytes(code));
  }

  struct TimedKey {
    uint64_t at_ns;  // since the clock started
    KeyBytes bytes;
  };

  void queue(uint32_t timestamp_ms, const KeyBytes& bytes) {
    int64_t since_start_ms = static_cast<int32_t>(timestamp_ms - ticks_at_start_);
    pending_.push_back({static_cast<uint64_t>(std::max<int64_t>(since_start_ms, 0)) * 1'000'000,
                        bytes});
  }

  std::deque<TimedKey> pending_;
  uint32_t ticks_at_start_ = 0;
  Screen& screen_;
  bool host_held_[SDL_NUM_SCANCODES] = {};
};

struct Stats {
  bool wanted = false;
  Clock::time_point started{};
  Clock::time_point first_shown{};
  uint64_t retraces = 0;
  uint64_t presents = 0;
  uint64_t worst_late_ns = 0;
  double late_ms = 0;
  // When each retrace was run against its number, for a least-squares period that one late
  // frame at either end does not tilt.
  double sum_k = 0, sum_t = 0, sum_kk = 0, sum_kt = 0;
  Clock::time_point fade_shown{};

  void retrace_run(uint64_t k, Clock::time_point start, Clock::time_point at) {
    double t = ms_between(start, at);
    double kd = static_cast<double>(k);
    ++retraces;
    sum_k += kd;
    sum_t += t;
    sum_kk += kd * kd;
    sum_kt += kd * t;
    uint64_t late = ns_between(start + std::chrono::nanoseconds(vpc::retrace_due_ns(k)), at);
    late_ms += static_cast<double>(late) / 1e6;
    if (late > worst_late_ns) worst_late_ns = late;
  }

  void report(const Input& input) const {
    if (!wanted) return;
    std::fprintf(stderr, "korvel-intro window: first frame on screen %.1f ms after start\n",
                 ms_between(started, first_shown));
    if (retraces > 1) {
      double n = static_cast<double>(retraces);
      double period = (n * sum_kt - sum_k * sum_t) / (n * sum_kk - sum_k * sum_k);
      std::fprintf(stderr,
                   "korvel-intro window: %llu retraces, mean period %.5f ms (a VGA's 14.26812), "
                   "run %.2f ms after their time on average, %.2f ms at worst; %llu presents\n",
                   static_cast<unsigned long long>(retraces), period, late_ms / n,
                   static_cast<double>(worst_late_ns) / 1e6,
                   static_cast<unsigned long long>(presents));
    }
    if (input.first_esc_at != Clock::time_point{} && fade_shown != Clock::time_point{}) {
      std::fprintf(stderr, "korvel-intro window: Esc to the first fade frame on screen %.1f ms\n",
                   ms_between(input.first_esc_at, fade_shown));
    }
  }
};

// Runs what is left of the intro as fast as it goes: as if Esc were pressed now.
void finish_at_once(bool& running) {
  if (!running) return;
  if (vpc::machine.interrupts_enabled) vpc::keyboard_sends(esc_make_code);
  for (uint64_t i = 0; running && i < most_frames_to_finish; ++i) {
    vpc::retrace();
    running = resume_sequence();
  }
}

// The end screen stays until a key goes down, the window closes or the time is up.
void show_end_screen(Screen& screen, Input& input, Clock::time_point start) {
  support::ConsoleFont font;
  std::string error;
  if (!support::load_any_console_font(font, error)) {
    std::fprintf(stderr, "korvel-intro: the end screen is on standard output only: %s\n",
                 error.c_str());
    return;
  }
  static uint8_t indices[support::pixels_wide * support::pixels_high];
  Clock::time_point until = Clock::now() + end_screen_time;
  input.fresh_key = false;
  int cursor = -1;
  while (!input.quit && !input.fresh_key) {
    Clock::time_point now = Clock::now();
    if (now >= until) break;
    uint64_t retraces = vpc::retrace_due_by(ns_between(start, now));
    int shown = support::cursor_shown(retraces);
    if (shown != cursor || input.redraw) {
      if (shown != cursor) support::draw_text_screen(vpc::machine, font, shown, indices);
      screen.show_text(indices, vpc::machine.dac);
      cursor = shown;
      input.redraw = false;
    }
    uint64_t next = support::next_cursor_change(retraces);
    Clock::time_point toggle = start + std::chrono::nanoseconds(vpc::retrace_due_ns(next));
    input.wait_until(std::min(toggle, until));
    input.drain();
  }
}

// Without a display SDL falls back to drivers that draw into memory where nobody sees it; a
// user who asks for one by name gets it.
bool shows_on_a_display(std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool unseen =
      driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (!unseen || (asked && std::strcmp(asked, driver) == 0)) return true;
  error = "no display (SDL's only video driver here is '" + std::string(driver) + "')";
  return false;
}

}  // namespace

std::optional<int> run(const WindowOptions& options, std::string& error) {
  Clock::time_point called = Clock::now();
  // The host keeps time itself; the display's vsync only decides when a picture is seen.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display: ") + SDL_GetError();
    SDL_Quit();
    return std::nullopt;
  }
  if (!shows_on_a_display(error)) {
    SDL_Quit();
    return std::nullopt;
  }
  int code = 0;
  {
    Screen screen;
    if (!screen.open(options, error)) {
      SDL_Quit();
      return std::nullopt;
    }
    SDL_StopTextInput();  // scan codes are all the intro takes; no input method in between

    Stats stats;
    const char* wanted = std::getenv("KORVEL_WINDOW_STATS");
    stats.wanted = wanted && *wanted && std::strcmp(wanted, "0") != 0;
    stats.started = called;

    Input input(screen);
    vpc::Hooks hooks;
    hooks.console = &on_console;
    hooks.moment = &on_moment;
    vpc::power_on(hooks);
    start_intro();
    bool running = resume_sequence();  // start-up: the mode set, the palette, the first scroll
    // The black screen the mode set leaves, drawn once before the clock starts: the renderer's
    // first draw through its textures is far slower than the rest.
    capture();
    screen.show_graphics(captured);
    // The mode set is where the VGA's clock starts: retrace k is due k frames after it.
    Clock::time_point start = Clock::now();
    input.clock_starts();
    uint64_t retraces = 0;
    uint64_t shown = 0;
    bool fade_seen = false;

    while (running) {
      input.drain();
      if (input.quit) break;
      Clock::time_point now = Clock::now();
      uint64_t due = vpc::retrace_due_by(ns_between(start, now));
      if (due <= retraces) {
        input.wait_until(start + std::chrono::nanoseconds(vpc::retrace_due_ns(retraces + 1)));
        continue;
      }
      for (uint64_t n = 0; n < most_frames_at_once && retraces < due && running; ++n) {
        vpc::retrace();
        ++retraces;
        input.deliver_keys_due(vpc::retrace_due_ns(retraces));
        if (stats.wanted) stats.retrace_run(retraces, start, Clock::now());
        if (options.esc_frame != 0 && vpc::machine.retraces == options.esc_frame) {
          vpc::keyboard_sends(esc_make_code);
        }
        running = resume_sequence();
      }
      if (captured.number != shown) {
        screen.show_graphics(captured);
        shown = captured.number;
        input.redraw = false;
        ++stats.presents;
        if (stats.first_shown == Clock::time_point{}) stats.first_shown = Clock::now();
        if (captured.fading && !fade_seen) {
          fade_seen = true;
          stats.fade_shown = Clock::now();
        }
      } else if (input.redraw) {
        screen.redraw();
        input.redraw = false;
      }
    }
    input.to_pc = false;

    if (running) {
      finish_at_once(running);
    } else if (!input.quit) {
      show_end_screen(screen, input, start);
    }
    code = vpc::machine.exit_code;
    stats.report(input);
  }
  SDL_Quit();
  return code;
}

}  // namespace window
