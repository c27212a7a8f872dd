#include "hosts/window/screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hosts/window/screenshot.h"
#include "support/text_screen.h"

namespace window {
namespace {

constexpr Size graphics_size{vpc::screen_width, vpc::screen_height};
constexpr Size text_size{support::pixels_wide, support::pixels_high};
constexpr std::size_t largest_picture = std::size_t{text_size.width} * text_size.height;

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

}  // namespace

Screen::~Screen() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (graphics_) SDL_DestroyTexture(graphics_);
  if (text_) SDL_DestroyTexture(text_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Screen::open(const WindowOptions& options, std::string& error) {
  shown_pixels_.resize(largest_picture);
  shown_indices_.resize(largest_picture);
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
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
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

void Screen::toggle_fullscreen() {
  bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  show_cursor_for(!fullscreen);
}

void Screen::show(const vpc::PictureView& picture) {
  const Size size{static_cast<int>(picture.width), static_cast<int>(picture.height)};
  const bool text = size.width == text_size.width && size.height == text_size.height;
  const std::size_t count = std::size_t{picture.width} * picture.height;
  if (count > largest_picture) return;
  uint32_t colours[256];
  vpc::dac_to_rgb(picture.dac, colours);
  for (std::size_t i = 0; i < count; ++i) shown_pixels_[i] = colours[picture.indices[i]];
  std::memcpy(shown_indices_.data(), picture.indices, count);
  std::memcpy(shown_dac_, picture.dac, sizeof shown_dac_);
  shown_ = text ? text_ : graphics_;
  shown_size_ = size;
  if (!cpu_scaling_) SDL_UpdateTexture(shown_, nullptr, shown_pixels_.data(), size.width * 4);
  draw();
}

void Screen::screenshot() const {
  if (!shown_) return;
  Shot shot{static_cast<uint32_t>(shown_size_.width), static_cast<uint32_t>(shown_size_.height),
            shown_indices_.data(), shown_dac_};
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

bool Screen::failed(const char* what, std::string& error) {
  error = std::string(what) + ": " + SDL_GetError();
  return false;
}

SDL_Texture* Screen::streaming_texture(Size size) {
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     size.width, size.height);
  if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  return t;
}

void Screen::clear() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

void Screen::draw() {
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
SDL_Texture* Screen::scaled_on_cpu(Rect to) {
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
  sharp_scale(shown_pixels_.data(), shown_size_.width, shown_size_.height, columns_, rows_,
              static_cast<uint32_t*>(pixels), pitch / 4);
  SDL_UnlockTexture(scaled_);
  return scaled_;
}

// Whole pixel copies up to the largest whole multiple of the picture that fits, then one smooth
// step for the rest, so pixels stay sharp and evenly sized at any window size.
SDL_Texture* Screen::scaled_on_gpu(Rect to) {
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

}  // namespace window
