#include "hosts/window/screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hosts/window/screenshot.h"
#include "support/message.h"
#include "support/text_screen.h"

namespace window {
namespace {

constexpr std::size_t largest_picture = std::size_t{support::pixels_wide} * support::pixels_high;

enum class Asked { either, surface, renderer };

Asked asked_presenter() {
  const char* asked = SDL_getenv("KORVEL_WINDOW_PRESENT");
  if (asked && std::strcmp(asked, "surface") == 0) return Asked::surface;
  if (asked && std::strcmp(asked, "renderer") == 0) return Asked::renderer;
  return Asked::either;
}

// The window's surface unless a GPU draws: with Mesa's software rasterisers (as under Xvfb) or
// SDL's own software renderer, a renderer only adds passes over every pixel. Whether the renderer
// draws in software shows only once there is one; it is closed again before the surface is asked
// for, as a window with a renderer has none.
std::unique_ptr<Presenter> presenter_for(SDL_Window* window, Size aspect, std::string& error) {
  const Asked asked = asked_presenter();
  if (asked == Asked::surface) return SurfacePresenter::open(window, aspect, error);
  auto renderer = RendererPresenter::open(window, aspect, error);
  if (asked == Asked::renderer || (renderer && !renderer->renders_in_software())) return renderer;
  renderer.reset();
  std::string no_surface;
  if (auto surface = SurfacePresenter::open(window, aspect, no_surface)) return surface;
  return RendererPresenter::open(window, aspect, error);
}

}  // namespace

Screen::~Screen() {
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
}

bool Screen::open(const WindowOptions& options, std::string& error) {
  shown_indices_.resize(largest_picture);
  const Size aspect = display_aspect(options.square_pixels);
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = window_size({usable.w, usable.h}, options.scale, aspect);
  const uint32_t fits = largest_scale_within({usable.w, usable.h}, aspect);
  if (options.scale > fits) {
    const Size asked = size;
    size = window_size({usable.w, usable.h}, fits, aspect);
    char said[200];
    std::snprintf(said, sizeof said,
                  "--scale %u would make a window of %d x %d, larger than the desktop's %d x %d; "
                  "the window is %d x %d (--scale %u) instead",
                  options.scale, asked.width, asked.height, usable.w, usable.h, size.width,
                  size.height, fits);
    support::say(said);
  }
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (!window_) {
    error = std::string("no window: ") + SDL_GetError();
    return false;
  }
  presenter_ = presenter_for(window_, aspect, error);
  if (!presenter_) return false;
  // No smaller than --scale 1 (320 x 240, or 320 x 200 with square pixels), whatever the user
  // drags it to. After the renderer: making one for OpenGL makes the X window anew, without its
  // hints.
  const Size smallest = window_size({usable.w, usable.h}, 1, aspect);
  SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
  show_cursor_for(options.fullscreen);
  return true;
}

void Screen::toggle_fullscreen() {
  bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  show_cursor_for(!fullscreen);
}

void Screen::show(const vpc::PictureView& picture, bool whole) {
  const std::size_t count = std::size_t{picture.width} * picture.height;
  if (count > largest_picture) return;
  std::memcpy(shown_indices_.data(), picture.indices, count);
  std::memcpy(shown_dac_, picture.dac, sizeof shown_dac_);
  shown_size_ = {static_cast<int>(picture.width), static_cast<int>(picture.height)};
  shown_ = true;
  presenter_->show(picture, whole);
}

void Screen::redraw() {
  if (!shown_) return;
  presenter_->show({static_cast<uint32_t>(shown_size_.width),
                    static_cast<uint32_t>(shown_size_.height), shown_indices_.data(), shown_dac_},
                   true);
}

void Screen::screenshot() const {
  if (!shown_) return;
  const vpc::PictureView shot{static_cast<uint32_t>(shown_size_.width),
                              static_cast<uint32_t>(shown_size_.height), shown_indices_.data(),
                              shown_dac_};
  std::string raw, upscaled, error;
  if (!write_screenshots("", shot, raw, upscaled, error)) {
    support::say("no screenshot: " + error);
    return;
  }
  char directory[4096];
  const char* where = getcwd(directory, sizeof directory) ? directory : ".";
  support::say(std::string("screenshot ") + where + "/" + raw + " and " + upscaled);
}

}  // namespace window
