/*
 * Shows pictures through an SDL renderer. Each one is expanded through its DAC into an RGB buffer,
 * uploaded unless the CPU does the scaling, and then drawn by one of three paths: area-averaged
 * when it shrinks, scaled on the CPU when there are no render targets, else scaled on the GPU. The
 * paths keep their textures between frames and make them anew when the sizes change.
 */
#include <cstring>
#include <vector>

#include "hosts/window/present.h"
#include "hosts/window/sharp_scale.h"
#include "support/area_filter.h"
#include "support/text_screen.h"

namespace window {
namespace {

constexpr Size graphics_size{vpc::screen_width, vpc::screen_height};
constexpr Size text_size{support::pixels_wide, support::pixels_high};

}  // namespace

// Owns the renderer and its textures. Fields may still be null when open gives up halfway, and the
// destructor allows for that.
struct RendererPresenter::Parts {
  SDL_Renderer* renderer = nullptr;
  Size aspect{4, 3};
  SDL_Texture* graphics = nullptr;
  SDL_Texture* text = nullptr;
  // Points at graphics or text and owns nothing, so the destructor leaves it out.
  SDL_Texture* shown = nullptr;
  Size shown_size{0, 0};
  // Sized for the text screen; a smaller picture fills just the start, its rows packed with no
  // gap.
  std::vector<uint32_t> rgb =
      std::vector<uint32_t>(std::size_t{text_size.width} * text_size.height);
  // Without render targets the CPU scales, into a texture the renderer only copies.
  bool cpu_scaling = false;
  SDL_Texture* scaled = nullptr;
  Size scaled_size{0, 0};
  Size scaled_from{0, 0};
  std::vector<Tap> columns, rows;
  SDL_Texture* prescaled = nullptr;
  Size prescaled_size{0, 0};
  // Drawn smaller than it is (the text screen in a small window), the picture is area-averaged
  // on the CPU to the very size it is shown at.
  SDL_Texture* filtered = nullptr;
  support::AreaFilter filter;

  // Textures go before the renderer, since destroying an SDL renderer frees its textures and their
  // pointers would then dangle.
  ~Parts() {
    for (SDL_Texture* t : {filtered, prescaled, scaled, graphics, text}) {
      if (t) SDL_DestroyTexture(t);
    }
    if (renderer) SDL_DestroyRenderer(renderer);
  }

  SDL_Texture* streaming_texture(Size size) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
  }

  void draw() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    Rect to = picture_rect({width, height}, aspect);
    SDL_Rect destination{to.x, to.y, to.width, to.height};
    // One smaller axis is enough: the 640 x 400 text screen shown at 600 x 450 is filtered though
    // its height grows. This is tested first because the other two paths only enlarge.
    const bool shrunk = to.width < shown_size.width || to.height < shown_size.height;
    SDL_Texture* source = shrunk        ? filtered_on_cpu(to)
                          : cpu_scaling ? scaled_on_cpu(to)
                                        : scaled_on_gpu(to);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // With no source the frame is still cleared and presented, so the window goes black.
    if (source) SDL_RenderCopy(renderer, source, nullptr, &destination);
    SDL_RenderPresent(renderer);
  }

  SDL_Texture* filtered_on_cpu(Rect to) {
    if (to.width <= 0 || to.height <= 0) return nullptr;
    // The filter depends on both the input and the output size, so a change in either rebuilds it
    // along with the texture.
    if (!filtered || filter.out_width() != to.width || filter.out_height() != to.height ||
        filter.in_width() != shown_size.width || filter.in_height() != shown_size.height) {
      if (filtered) SDL_DestroyTexture(filtered);
      filtered = streaming_texture({to.width, to.height});
      filter.resize(shown_size.width, shown_size.height, to.width, to.height);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!filtered || SDL_LockTexture(filtered, nullptr, &pixels, &pitch) != 0) return nullptr;
    // SDL gives the pitch in bytes, and the filter steps in 32-bit pixels.
    filter.scale(rgb.data(), static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(filtered);
    return filtered;
  }

  // The picture scaled on the CPU along each axis that the destination is no whole multiple
  // of; along the others a plain copy enlarges it exactly, with less to upload.
  SDL_Texture* scaled_on_cpu(Rect to) {
    if (to.width <= 0 || to.height <= 0) return nullptr;
    // For 320 x 200 shown at 960 x 720, the width is exactly three times and stays 320, while 720
    // is no multiple of 200. The texture is 320 x 720, and the renderer's nearest copy widens it.
    Size size{to.width % shown_size.width ? to.width : shown_size.width,
              to.height % shown_size.height ? to.height : shown_size.height};
    // The source size counts too: at 1000 x 750 both the graphics and the text picture need a 1000
    // x 750 texture, but with different taps.
    if (!scaled || scaled_size.width != size.width || scaled_size.height != size.height ||
        scaled_from.width != shown_size.width || scaled_from.height != shown_size.height) {
      if (scaled) SDL_DestroyTexture(scaled);
      scaled = streaming_texture(size);
      scaled_size = size;
      scaled_from = shown_size;
      columns = axis_taps(shown_size.width, size.width);
      rows = axis_taps(shown_size.height, size.height);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!scaled || SDL_LockTexture(scaled, nullptr, &pixels, &pitch) != 0) return nullptr;
    sharp_scale(rgb.data(), shown_size.width, shown_size.height, columns, rows,
                static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(scaled);
    return scaled;
  }

  // Whole pixel copies up to the largest whole multiple of the picture that fits, then one
  // smooth step for the rest, so pixels stay sharp and evenly sized at any window size.
  SDL_Texture* scaled_on_gpu(Rect to) {
    // For 320 x 200 shown at 1280 x 960 the factors are 4 and 4, giving 1280 x 800; the smooth
    // step then stretches only the height.
    Size factor = integer_prescale(shown_size, to);
    Size enlarged{shown_size.width * factor.width, shown_size.height * factor.height};
    SDL_Texture* source = shown;
    // An exact multiple needs no smooth step, so the picture's own texture is copied straight to
    // the window.
    if (enlarged.width != to.width || enlarged.height != to.height) {
      if (!prescaled || prescaled_size.width != enlarged.width ||
          prescaled_size.height != enlarged.height) {
        if (prescaled) SDL_DestroyTexture(prescaled);
        prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                      enlarged.width, enlarged.height);
        // Linear here and nearest on the shown texture: the first copy keeps hard edges, the
        // second blends the fraction left over.
        if (prescaled) SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
        prescaled_size = enlarged;
      }
      // If the target cannot be made or set, source stays the plain texture and the picture still
      // appears, scaled by nearest copies.
      if (prescaled && SDL_SetRenderTarget(renderer, prescaled) == 0) {
        SDL_RenderCopy(renderer, shown, nullptr, nullptr);
        // Back to the window, or the clear and copy in draw would land in this texture.
        SDL_SetRenderTarget(renderer, nullptr);
        source = prescaled;
      }
    }
    return source;
  }
};

RendererPresenter::RendererPresenter(std::unique_ptr<Parts> parts) : parts_{std::move(parts)} {}
RendererPresenter::~RendererPresenter() = default;

std::unique_ptr<RendererPresenter> RendererPresenter::open(SDL_Window* window, Size aspect,
                                                           std::string& error) {
  auto parts = std::make_unique<Parts>();
  parts->aspect = aspect;
  // Presented at the display's own refresh: once per frame at 70 Hz, the newest at 60 Hz.
  parts->renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Without an accelerated renderer synced to the display, whichever one SDL can offer is taken.
  if (!parts->renderer) parts->renderer = SDL_CreateRenderer(window, -1, 0);
  if (!parts->renderer) {
    error = std::string("no renderer: ") + SDL_GetError();
    return nullptr;
  }
  parts->cpu_scaling = !SDL_RenderTargetSupported(parts->renderer);
  parts->graphics = parts->streaming_texture(graphics_size);
  parts->text = parts->streaming_texture(text_size);
  // Returning here destroys parts, which frees the renderer and whichever texture was made.
  if (!parts->graphics || !parts->text) {
    error = std::string("no texture: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetRenderDrawColor(parts->renderer, 0, 0, 0, 255);
  SDL_RenderClear(parts->renderer);
  SDL_RenderPresent(parts->renderer);
  return std::unique_ptr<RendererPresenter>(new RendererPresenter(std::move(parts)));
}

bool RendererPresenter::renders_in_software() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(parts_->renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  // The six letters also match opengles and opengles2. Other renderers have no GL context to ask,
  // so they count as hardware here.
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  // Looked up through SDL, so nothing here links to OpenGL itself.
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned gl_renderer = 0x1F01;
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                  std::strstr(name, "swrast"));
}

// The whole flag is ignored, as each call redraws the full window.
void RendererPresenter::show(const vpc::PictureView& picture, bool) {
  Parts& p = *parts_;
  const Size size{static_cast<int>(picture.width), static_cast<int>(picture.height)};
  const std::size_t count = std::size_t{picture.width} * picture.height;
  // A picture too big for the buffer is dropped, and the last one stays on screen.
  if (count > p.rgb.size()) return;
  uint32_t colours[256];
  vpc::dac_to_rgb(picture.dac, colours);
  for (std::size_t i = 0; i < count; ++i) p.rgb[i] = colours[picture.indices[i]];
  // The upload below names no rectangle and so covers the full texture: a picture must have
  // exactly the text or the graphics size.
  p.shown = size.width == text_size.width && size.height == text_size.height ? p.text : p.graphics;
  p.shown_size = size;
  // The CPU paths read the RGB buffer directly, so without render targets this upload would be
  // wasted.
  if (!p.cpu_scaling) SDL_UpdateTexture(p.shown, nullptr, p.rgb.data(), size.width * 4);
  p.draw();
}

}  // namespace window
