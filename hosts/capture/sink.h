#pragma once

// Where the pictures and the sound of a capture go. Each sink writes one file, under the temporary
// name it was opened with; the caller renames it once finish() has succeeded, and removes it
// otherwise.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/output_file.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace capture {

enum class Format : uint8_t { mkv, mp4, webm, gif, png, wav };

// From the file name's extension, in any case; nothing for an extension we cannot write.
std::optional<Format> format_from_path(const std::string& path);

class Sink {
 public:
  virtual ~Sink() = default;
  // One frame of the capture, shown for one retrace (1 / frame_rate).
  virtual bool add(const vpc::PictureView& picture, std::string& error) = 0;
  // The sound that goes with the pictures, as the chip makes it (mono, vpc::opl2_rate_hz), in
  // order; the first sample is the one the first picture starts at. A sink without sound takes
  // none.
  virtual bool sound(const int16_t* samples, uint32_t count, std::string& error) {
    (void)samples, (void)count, (void)error;
    return true;
  }
  virtual bool finish(std::string& error) = 0;
};

// .mkv, .mp4, .webm through FFmpeg's libraries, title (UTF-8) their title tag; with_sound adds
// an audio stream: FLAC at the chip's own rate in .mkv, AAC in .mp4 and Opus in .webm at 48 kHz.
std::unique_ptr<Sink> open_video(Format format, const std::string& temporary, uint32_t scale,
                                 const std::string& title, bool with_sound, std::string& error);
// .gif: every second picture, palette exact; see gif_delay_cs. The title is its comment.
std::unique_ptr<Sink> open_gif(const std::string& temporary, uint32_t scale,
                               const std::string& title, std::string& error);
// .wav: the sound alone, 16-bit mono PCM at the chip's own rate; the pictures are passed over.
// Written through file, which must outlive the sink.
std::unique_ptr<Sink> open_wav(support::OutputFile& file, std::string& error);

// The most samples a .wav can hold: its sizes are 32-bit counts of bytes. About 12 hours, more
// than the 2,500,000 frames --frames allows at most.
constexpr uint64_t wav_max_samples = (uint64_t{0xFFFFFFFF} - 36) / 2;
static_assert(wav_max_samples > vpc::sample_of_retrace(2'500'000 + 64 + 211));

}  // namespace capture
