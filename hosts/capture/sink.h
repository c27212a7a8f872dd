#pragma once

// Where the pictures of a capture go. Each sink writes one file, under the temporary name it was
// opened with; the caller renames it once finish() has succeeded, and removes it otherwise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vpc/picture.h"

namespace capture {

enum class Format : uint8_t { mkv, mp4, webm, gif, png };

// From the file name's extension, in any case; nothing for an extension we cannot write.
std::optional<Format> format_from_path(const std::string& path);

class Sink {
 public:
  virtual ~Sink() = default;
  // One frame of the capture, shown for one retrace (1 / frame_rate).
  virtual bool add(const vpc::PictureView& picture, std::string& error) = 0;
  virtual bool finish(std::string& error) = 0;
};

// .mkv, .mp4, .webm through FFmpeg's libraries, title (UTF-8) their title tag.
std::unique_ptr<Sink> open_video(Format format, const std::string& temporary, uint32_t scale,
                                 const std::string& title, std::string& error);
// .gif: every second picture, palette exact; see gif_delay_cs. The title is its comment.
std::unique_ptr<Sink> open_gif(const std::string& temporary, uint32_t scale,
                               const std::string& title, std::string& error);

}  // namespace capture
