// A screenshot as an indexed PNG at the 4:3 size, the palette the DAC held.

#include <vector>

#include "hosts/capture/sink.h"
#include "support/png.h"

namespace capture {

bool write_png(const std::string& path, const Picture& picture, uint32_t scale,
               std::string& error) {
  Frame frame(image_geometry(scale));
  const Geometry& geometry = frame.geometry();
  std::vector<uint8_t> indices(std::size_t{geometry.width} * geometry.height);
  frame.upscaler_for(picture).indices(picture.indices, indices.data(), geometry.width);
  return support::write_indexed_png(path, geometry.width, geometry.height, indices.data(),
                                    picture.dac, error);
}

}  // namespace capture
