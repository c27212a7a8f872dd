#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/window/present.h"
#include "hosts/window/sharp_scale.h"
#include "support/area_filter.h"

namespace window {

struct SurfacePresenter::Parts {
  SDL_Window* window = nullptr;
  Size aspect{4, 3};

  // What the window's pixels hold now, to tell what the next picture changes.
  SDL_Surface* surface = nullptr;
  Size surface_size{0, 0};
  uint32_t format = 0;
  Size picture_size{0, 0};
  Rect to{0, 0, 0, 0};
  std::vector<uint8_t> indices;
  uint8_t dac[vpc::dac_bytes] = {};

  // 32-bit pixels with 8-bit channels are written straight into the surface; anything else is
  // scaled into 0x00RRGGBB here and converted.
  bool direct = false;
  uint32_t colours[256] = {};
  std::vector<uint32_t> pixels;  // the picture in the surface's colours
  std::vector<uint32_t> scratch;
  std::vector<Tap> columns, rows;
  // Drawn smaller than it is (the text screen in a small window), the picture is area-averaged
  // instead, whole each time: only the cursor changes then.
  bool shrunk = false;
  support::AreaFilter filter;
  std::vector<uint8_t> changed;
  std::vector<SDL_Rect> rects;

  static bool byte_lanes(const SDL_PixelFormat* f) {
    auto lane = [](uint32_t mask) { return mask == 0xFF || mask == 0xFF00 || mask == 0xFF0000; };
    return f->BytesPerPixel == 4 && lane(f->Rmask) && lane(f->Gmask) && lane(f->Bmask) &&
           f->Rmask != f->Gmask && f->Gmask != f->Bmask && f->Rmask != f->Bmask;
  }

  void colours_for(const uint8_t* components, const SDL_PixelFormat* f) {
    uint32_t rgb[256];
    vpc::dac_to_rgb(components, rgb);
    for (int i = 0; i < 256; ++i) {
      if (direct) {
        colours[i] = SDL_MapRGB(f, rgb[i] >> 16 & 0xFF, rgb[i] >> 8 & 0xFF, rgb[i] & 0xFF) &
                     (f->Rmask | f->Gmask | f->Bmask);
      } else {
        colours[i] = rgb[i];
      }
    }
  }

  uint8_t* picture_in(SDL_Surface* s) const {
    return static_cast<uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(to.y) * s->pitch +
           static_cast<std::ptrdiff_t>(to.x) * s->format->BytesPerPixel;
  }

  // The whole picture, area-averaged, into the surface.
  void filter_into(SDL_Surface* s) {
    uint8_t* at = picture_in(s);
    if (direct) {
      filter.scale(pixels.data(), reinterpret_cast<uint32_t*>(at), s->pitch / 4);
      return;
    }
    scratch.resize(static_cast<std::size_t>(to.width) * to.height);
    filter.scale(pixels.data(), scratch.data(), to.width);
    SDL_ConvertPixels(to.width, to.height, SDL_PIXELFORMAT_RGB888, scratch.data(), to.width * 4,
                      s->format->format, at, s->pitch);
  }

  // Output rows [first, end) of the picture into the surface.
  void scale_rows(SDL_Surface* s, int first, int end) {
    uint8_t* at = picture_in(s);
    if (direct) {
      sharp_scale_rows(pixels.data(), picture_size.width, picture_size.height, columns, rows,
                       reinterpret_cast<uint32_t*>(at), s->pitch / 4, first, end);
      return;
    }
    const int width = to.width;
    scratch.resize(static_cast<std::size_t>(width) * (end - first));
    // Rows first.. land at the start of the scratch buffer.
    sharp_scale_rows(pixels.data(), picture_size.width, picture_size.height, columns, rows,
                     scratch.data() - static_cast<std::ptrdiff_t>(first) * width, width, first,
                     end);
    SDL_ConvertPixels(width, end - first, SDL_PIXELFORMAT_RGB888, scratch.data(), width * 4,
                      s->format->format, at + static_cast<std::ptrdiff_t>(first) * s->pitch,
                      s->pitch);
  }
};

SurfacePresenter::SurfacePresenter(std::unique_ptr<Parts> parts) : parts_{std::move(parts)} {}
SurfacePresenter::~SurfacePresenter() = default;

std::unique_ptr<SurfacePresenter> SurfacePresenter::open(SDL_Window* window, Size aspect,
                                                         std::string& error) {
  // SDL's default on X11 is to draw the surface through a renderer of its own; the point here is
  // to have none, so the pixels go to the X server as they are, through shared memory.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) {
    error = std::string("no window surface: ") + SDL_GetError();
    return nullptr;
  }
  auto parts = std::make_unique<Parts>();
  parts->window = window;
  parts->aspect = aspect;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
  return std::unique_ptr<SurfacePresenter>(new SurfacePresenter(std::move(parts)));
}

void SurfacePresenter::show(const vpc::PictureView& picture, bool whole) {
  Parts& p = *parts_;
  // A resize invalidates the surface; asking again gets the new one.
  SDL_Surface* s = SDL_GetWindowSurface(p.window);
  if (!s) return;
  const Size size{static_cast<int>(picture.width), static_cast<int>(picture.height)};
  const std::size_t count = std::size_t{picture.width} * picture.height;
  const bool fresh = whole || s != p.surface || s->w != p.surface_size.width ||
                     s->h != p.surface_size.height || s->format->format != p.format ||
                     size.width != p.picture_size.width || size.height != p.picture_size.height;
  if (fresh) {
    p.surface = s;
    p.surface_size = {s->w, s->h};
    p.format = s->format->format;
    p.picture_size = size;
    p.direct = Parts::byte_lanes(s->format);
    p.to = picture_rect(p.surface_size, p.aspect);
    p.columns = axis_taps(size.width, std::max(p.to.width, 0));
    p.rows = axis_taps(size.height, std::max(p.to.height, 0));
    p.shrunk = p.to.width < size.width || p.to.height < size.height;
    if (p.shrunk) p.filter.resize(size.width, size.height, p.to.width, p.to.height);
    p.indices.assign(picture.indices, picture.indices + count);
    p.pixels.resize(count);
  }
  // Which picture rows differ from those the window holds: all of them when the colours do.
  const bool recoloured = fresh || std::memcmp(p.dac, picture.dac, sizeof p.dac) != 0;
  if (recoloured) {
    std::memcpy(p.dac, picture.dac, sizeof p.dac);
    p.colours_for(p.dac, s->format);
  }
  p.changed.assign(size.height, recoloured);
  bool any = recoloured;
  for (int y = 0; y < size.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * size.width;
    if (!recoloured && std::memcmp(&p.indices[row], picture.indices + row, size.width) == 0) {
      continue;
    }
    p.changed[y] = 1;
    any = true;
    std::memcpy(&p.indices[row], picture.indices + row, size.width);
    for (int x = 0; x < size.width; ++x) p.pixels[row + x] = p.colours[picture.indices[row + x]];
  }
  if (!any || p.to.width <= 0 || p.to.height <= 0) return;

  // Black bars only when the picture's place is new.
  if (fresh) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  p.rects.clear();
  if (p.shrunk) {
    p.filter_into(s);
    p.rects.push_back({p.to.x, p.to.y, p.to.width, p.to.height});
  } else {
    for (RowRun run : rows_reading(p.rows, p.changed)) {
      p.scale_rows(s, run.first, run.end);
      p.rects.push_back({p.to.x, p.to.y + run.first, p.to.width, run.end - run.first});
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (fresh) {
    SDL_UpdateWindowSurface(p.window);
  } else {
    SDL_UpdateWindowSurfaceRects(p.window, p.rects.data(), static_cast<int>(p.rects.size()));
  }
}

}  // namespace window
