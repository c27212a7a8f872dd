#pragma once

// The AdLib's sound as a stream: the virtual PC's timed register writes played into the chip at
// their samples, and every sample handed on, in order, to where the host wants it (an audio
// device, a recording, a browser's worklet). The one way any host turns the music into samples,
// so that every host makes the same ones.
//
// How a host uses it: start(), then each Hooks::opl_write goes to write(); after each retrace's
// frame has run, run_to(sample_of_retrace(machine.retraces)); at the end, run_to() the last
// sample wanted. Freestanding, like the chip.

#include <cstdint>

#include "vpc/opl2.h"

namespace vpc {

class SoundTrack {
 public:
  // Samples as the chip makes them, mono at opl2_rate_hz; count is at most block_samples.
  using Sink = void (*)(void* context, const int16_t* samples, uint32_t count);
  static constexpr uint32_t block_samples = 1024;

  // The chip reset and nothing made yet: the next sample is number 0.
  void start(Sink sink, void* context);

  // Every sample before at is made first; the write then holds from sample at on. A write stamped
  // before what is already made (which the virtual PC never gives) takes effect at once.
  void write(uint64_t at, uint8_t reg, uint8_t value);

  // Every sample before end made and handed on.
  void run_to(uint64_t end);

  uint64_t samples_made() const { return made_; }

 private:
  Opl2 chip_;
  uint64_t made_ = 0;
  Sink sink_ = nullptr;
  void* context_ = nullptr;
  int16_t block_[block_samples] = {};
};

}  // namespace vpc
