#pragma once

// The AdLib's samples (mono, 49,716 Hz, 16 bits) at another rate, for an audio device or an
// encoder that cannot take the chip's own: FFmpeg's swresample, the one resampler the hosts use.
// Samples go in as the sound track makes them and come out as they are ready; finish() gives the
// last ones, which the filter holds back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SwrContext;

namespace support {

enum class SampleFormat { s16, f32 };  // mono either way

class Resampler {
 public:
  // False with the reason in error when swresample cannot make the conversion.
  bool open(uint32_t to_rate, SampleFormat format, std::string& error);

  // The samples in, and what is ready of the output appended to out (bytes of the format).
  void push(const int16_t* samples, uint32_t count, std::vector<uint8_t>& out);

  // What the filter still holds, appended to out; after it the resampler takes no more.
  void finish(std::vector<uint8_t>& out);

  uint32_t rate() const { return to_rate_; }
  uint32_t bytes_per_sample() const { return format_ == SampleFormat::s16 ? 2 : 4; }

 private:
  void convert(const uint8_t* in, int count, std::vector<uint8_t>& out);

  struct Free {
    void operator()(SwrContext* context) const;
  };
  std::unique_ptr<SwrContext, Free> context_;
  uint32_t to_rate_ = 0;
  SampleFormat format_ = SampleFormat::s16;
};

}  // namespace support
