#pragma once

// What the command line chooses for the window. Plain data, so that the option parser needs
// nothing of SDL.

#include <cstdint>
#include <string>

namespace window {

// Beyond this a window is larger than any desktop.
constexpr uint32_t max_scale = 10;

struct WindowOptions {
  bool fullscreen = false;
  // Window width in multiples of 320 pixels; 0 is the largest that fits the desktop comfortably.
  uint32_t scale = 0;
  // Show each pixel square (16:10) instead of 1.2 times as tall as wide, as a VGA monitor did.
  bool square_pixels = false;
  // --mute: a board's tune goes unheard, and no sound device is opened.
  bool mute = false;
  // Esc reaches the keyboard during this frame, as with --headless; 0 leaves it to the user.
  uint32_t esc_frame = 0;
  // The window's title, UTF-8: the board's, which for the faithful intro is this.
  std::string title = "Korvel BBS";
};

}  // namespace window
