#pragma once

// The window and what puts the picture in it: SDL's renderer and its textures, scaled to the
// window at 4:3 (or 16:10) with sharp pixels and black bars. With a GPU the renderer scales in a
// second pass; on a software rasteriser the CPU scales and the renderer only copies, which costs
// less there (KORVEL_WINDOW_SCALING=gpu or cpu overrides the choice). Keeps the picture on show
// for a redraw and for Ctrl+F5's screenshots.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/geometry.h"
#include "hosts/window/sharp_scale.h"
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

  // The intro's 320 x 200 picture or the end screen's 640 x 400, through its DAC.
  void show(const vpc::PictureView& picture);

  // After the window was resized or uncovered.
  void redraw() {
    if (shown_) draw();
  }

  // The picture on show, in the current directory; where it went on standard error.
  void screenshot() const;

 private:
  bool failed(const char* what, std::string& error);
  SDL_Texture* streaming_texture(Size size);
  void show_cursor_for(bool fullscreen) { SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); }
  void clear();
  void draw();
  SDL_Texture* scaled_on_cpu(Rect to);
  SDL_Texture* scaled_on_gpu(Rect to);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_ = nullptr;
  SDL_Texture* text_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  Size prescaled_size_{0, 0};
  SDL_Texture* shown_ = nullptr;
  Size shown_size_{0, 0};
  // The picture on show in 0xRRGGBB, and as it came: the next may be computed before a screenshot
  // is asked for.
  std::vector<uint32_t> shown_pixels_;
  std::vector<uint8_t> shown_indices_;
  uint8_t shown_dac_[vpc::dac_bytes] = {};
  Size aspect_{4, 3};
  bool cpu_scaling_ = false;
  SDL_Texture* scaled_ = nullptr;
  Size scaled_size_{0, 0};
  Size scaled_from_{0, 0};
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
};

}  // namespace window
