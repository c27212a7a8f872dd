#include "hosts/window/input.h"

#include <thread>

#include "hosts/window/scan_codes.h"
#include "support/stop_signals.h"

namespace window {
namespace {

bool is_fullscreen_key(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  return code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT));
}

bool is_screenshot_key(const SDL_KeyboardEvent& key) {
  return key.keysym.scancode == SDL_SCANCODE_F5 && (key.keysym.mod & KMOD_CTRL);
}

// M, as in the players of the time; with Ctrl, Alt or the Windows key it is the PC's.
bool is_mute_key(const SDL_KeyboardEvent& key) {
  return key.keysym.sym == SDLK_m && !(key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
}

// Shift, Ctrl, Alt and the Windows keys put no keystroke in the BIOS buffer, so they are not
// the key that closes the end screen; Ctrl+F5 can shoot it.
bool is_modifier(SDL_Scancode code) {
  return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI;
}

}  // namespace

void Input::handle(const SDL_Event& event) {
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

void Input::drain() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  // A wait does not look for stop signals, so a loop has to drain to notice one.
  if (support::StopSignals::caught()) quit = true;
}

void Input::wait_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // SDL's timeout counts whole milliseconds. With 5.7 ms left this waits 5 and returns early, and
  // a further call sleeps out the last 0.7 on the thread, where a timeout of 0 would only spin.
  if (left.count() >= 1) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) handle(event);
    return;
  }
  std::this_thread::sleep_until(deadline);
}

void Input::key_down(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  if (host_held_[code]) return;  // a host key's repeats
  const bool mute_key = sound && is_mute_key(key);
  if (!key.repeat && (is_fullscreen_key(key) || is_screenshot_key(key) || mute_key)) {
    host_held_[code] = true;
    if (mute_key) {
      sound->set_muted(!sound->muted());
    } else if (is_screenshot_key(key)) {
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
  if (to_pc) {
    KeyBytes bytes = press_bytes(code);
    keys_.typed(key.timestamp, bytes.bytes, bytes.count);
  }
}

void Input::key_up(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  // The PC never got this key's press, so it must not get the release either.
  if (host_held_[code]) {
    host_held_[code] = false;
    return;
  }
  if (to_pc) {
    KeyBytes bytes = release_bytes(code);
    keys_.typed(key.timestamp, bytes.bytes, bytes.count);
  }
}

}  // namespace window
