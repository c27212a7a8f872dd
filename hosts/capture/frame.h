#pragma once

// Every frame of a capture at its one size, whether it shows the intro's 320 x 200 or the
// 640 x 400 end screen: the palette indices upscaled by nearest neighbour, and for video the same
// pixels in FFmpeg's bgr0. Every format starts from the indices and the DAC, so each keeps the
// colours exact. A picture larger than the frame (the end screen at --scale 1) would lose whole
// rows and columns of its letters that way; it is area-averaged in linear light instead, into
// colours of its own.

#include <cstdint>
#include <vector>

#include "hosts/capture/geometry.h"
#include "support/area_filter.h"
#include "support/upscale.h"
#include "vpc/picture.h"

namespace capture {

// 8-bit B, G, R, 0 per pixel (FFmpeg's bgr0), each colour as vpc::dac_to_rgb widens it.
void bgr0(const support::Upscaler& upscaler, const vpc::PictureView& in, uint8_t* out,
          uint32_t out_stride);
// The same from width x height pixels of 0x00RRGGBB.
void bgr0(const uint32_t* rgb, uint32_t width, uint32_t height, uint8_t* out, uint32_t out_stride);

class Frame {
 public:
  explicit Frame(const Geometry& geometry) : geometry_(geometry) {}
  const support::Upscaler& upscaler_for(const vpc::PictureView& picture) const;
  const Geometry& geometry() const { return geometry_; }

  // Whether the picture is larger than the frame along either axis, and so is filtered.
  bool shrinks(const vpc::PictureView& picture) const {
    return picture.width > geometry_.width || picture.height > geometry_.height;
  }
  // The picture through the DAC, area-averaged in linear light to the frame's size: its pixels
  // in 0x00RRGGBB, row after row.
  const std::vector<uint32_t>& filtered(const vpc::PictureView& picture);

 private:
  Geometry geometry_;
  support::AreaFilter filter_;
  std::vector<uint32_t> picture_rgb_;
  std::vector<uint32_t> filtered_;
  support::Upscaler screen_{vpc::screen_width, vpc::screen_height, geometry_.width,
                            geometry_.height};
  support::Upscaler text_{text_screen_width, text_screen_height, geometry_.width, geometry_.height};
};

}  // namespace capture
