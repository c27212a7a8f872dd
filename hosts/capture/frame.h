#pragma once

// Every frame of a capture at its one size, whether it shows the intro's 320 x 200 or the
// 640 x 400 end screen: the palette indices upscaled by nearest neighbour, and for video the same
// pixels in FFmpeg's bgr0. Every format starts from the indices and the DAC, so each keeps the
// colours exact.

#include <cstdint>

#include "hosts/capture/geometry.h"
#include "support/upscale.h"
#include "vpc/picture.h"

namespace capture {

// 8-bit B, G, R, 0 per pixel (FFmpeg's bgr0), each colour as vpc::dac_to_rgb widens it.
void bgr0(const support::Upscaler& upscaler, const vpc::PictureView& in, uint8_t* out,
          uint32_t out_stride);

class Frame {
 public:
  explicit Frame(const Geometry& geometry) : geometry_(geometry) {}
  const support::Upscaler& upscaler_for(const vpc::PictureView& picture) const;
  const Geometry& geometry() const { return geometry_; }

 private:
  Geometry geometry_;
  support::Upscaler screen_{vpc::screen_width, vpc::screen_height, geometry_.width,
                            geometry_.height};
  support::Upscaler text_{text_screen_width, text_screen_height, geometry_.width, geometry_.height};
};

}  // namespace capture
