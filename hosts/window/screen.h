#pragma once

// The window and the picture on show in it. How the picture gets there is a Presenter's
// (present.h): through the window's own surface where drawing is in software anyway, through
// SDL's renderer where there is a GPU. KORVEL_WINDOW_PRESENT=surface or renderer overrides the
// choice. Keeps the picture on show for a redraw and for Ctrl+F5's screenshots.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/window/geometry.h"
#include "hosts/window/present.h"
#include "hosts/window/window_options.h"
#include "vpc/picture.h"

namespace window {

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen();

  bool open(const WindowOptions& options, std::string& error);

  void toggle_fullscreen();

  // The intro's 320 x 200 picture or the end screen's 640 x 400, through its DAC; all of it
  // when whole (the window was uncovered), else what changed.
  void show(const vpc::PictureView& picture, bool whole = false);

  // After the window was resized or uncovered.
  void redraw();

  // The picture on show, in the current directory; where it went on standard error.
  void screenshot() const;

  // "surface" or "renderer".
  const char* presenting_through() const { return presenter_ ? presenter_->name() : "nothing"; }

 private:
  void show_cursor_for(bool fullscreen) { SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  // The picture on show as it came: the next may be computed before a screenshot is asked for.
  bool shown_ = false;
  Size shown_size_{0, 0};
  std::vector<uint8_t> shown_indices_;
  uint8_t shown_dac_[vpc::dac_bytes] = {};
};

}  // namespace window
