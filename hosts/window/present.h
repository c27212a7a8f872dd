#pragma once

// The two ways the window's picture reaches the screen, each scaled to 4:3 (or 16:10) with sharp
// pixels and black bars:
// - through SDL's renderer, for a GPU: the picture uploaded as it is, whole-pixel copies and the
//   last smooth step done by the GPU;
// - through the window's own surface, where the drawing is in software anyway (Mesa's llvmpipe,
//   a virtual X server): no renderer at all, the picture scaled once on the CPU straight into
//   the window's pixels, and only the rows that changed sent (on X11 through shared memory).

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/window/geometry.h"
#include "vpc/picture.h"

namespace window {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the picture: all of it when whole (the window was resized or uncovered), else what
  // differs from the last one shown.
  virtual void show(const vpc::PictureView& picture, bool whole) = 0;
  virtual const char* name() const = 0;
};

class RendererPresenter final : public Presenter {
 public:
  // Nothing, with the reason in error, when SDL has no renderer for the window.
  static std::unique_ptr<RendererPresenter> open(SDL_Window* window, Size aspect,
                                                 std::string& error);
  ~RendererPresenter() override;

  // Mesa's software rasterisers and SDL's own software renderer.
  bool renders_in_software() const;

  void show(const vpc::PictureView& picture, bool whole) override;
  const char* name() const override { return "renderer"; }

 private:
  struct Parts;
  explicit RendererPresenter(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

class SurfacePresenter final : public Presenter {
 public:
  // Nothing, with the reason in error, when the window has no surface (it has a renderer, or the
  // video driver offers none).
  static std::unique_ptr<SurfacePresenter> open(SDL_Window* window, Size aspect,
                                                std::string& error);
  ~SurfacePresenter() override;

  void show(const vpc::PictureView& picture, bool whole) override;
  const char* name() const override { return "surface"; }

 private:
  struct Parts;
  explicit SurfacePresenter(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace window
