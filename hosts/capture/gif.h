#pragma once

// The bytes of an animated GIF of a capture's pictures, without a file: --record writes them to
// one, the builder page's module hands them to the page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/capture/frame.h"
#include "vpc/picture.h"

namespace capture {

class GifEncoder {
 public:
  // comment, when not empty, goes into the file as its comment (the board's title, UTF-8).
  explicit GifEncoder(uint32_t scale, std::string comment = {});
  ~GifEncoder();
  // The next picture, one retrace long. A frame's bytes follow once the next shown picture
  // gives its delay, so out gets what is complete so far: the header with the first picture.
  void add(const vpc::PictureView& picture, std::vector<uint8_t>& out);
  // The last frame and the trailer.
  void finish(std::vector<uint8_t>& out);

 private:
  struct Codes;
  void flush(uint64_t next, std::vector<uint8_t>& out);

  Frame frame_;
  std::string comment_;
  std::unique_ptr<Codes> codes_;
  std::vector<uint8_t> indices_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> lzw_bytes_;
  uint8_t palette_[256 * 3] = {};
  uint8_t global_palette_[256 * 3] = {};
  uint64_t pictures_ = 0;
  uint64_t shown_ = 0;
  bool have_image_ = false;
};

}  // namespace capture
