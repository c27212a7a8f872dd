#pragma once

// What the user does in the window: keys for the PC (queued by the time SDL stamped them), the
// host's own keys (Alt+Enter and F11 fullscreen, Ctrl+F5 screenshots, M muting a tune that plays,
// which never reach the PC), and the window's events (closing, resizing, uncovering).

#include <SDL.h>

#include <chrono>

#include "hosts/window/key_queue.h"
#include "hosts/window/screen.h"
#include "support/sound_output.h"

namespace window {

using Clock = std::chrono::steady_clock;

class Input {
 public:
  explicit Input(Screen& screen) : screen_{screen} {}

  bool quit = false;  // the window was closed, or a stop signal came
  bool redraw = false;
  bool fresh_key = false;            // a key went down (no repeat or modifier) since last asked
  Clock::time_point first_esc_at{};  // when the user's first Esc went down
  bool to_pc = true;                 // while the intro runs, keys reach its keyboard
  // A tune that plays, which M mutes and unmutes; without one M is the PC's like any key.
  support::SoundOutput* sound = nullptr;

  void handle(const SDL_Event& event);

  // Every event waiting, without waiting for more.
  void drain();

  // Sleeps until the deadline or the next event, whichever is first; no spinning.
  void wait_until(Clock::time_point deadline);

  // The VGA's clock starts now: key times are taken from here on.
  void clock_starts() { keys_.clock_starts(SDL_GetTicks()); }

  KeyQueue& keys() { return keys_; }

 private:
  void key_down(const SDL_KeyboardEvent& key);
  void key_up(const SDL_KeyboardEvent& key);

  KeyQueue keys_;
  Screen& screen_;
  bool host_held_[SDL_NUM_SCANCODES] = {};
};

}  // namespace window
