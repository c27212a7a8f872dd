#include "vpc/sound_track.h"

namespace vpc {

void SoundTrack::start(Sink sink, void* context) {
  chip_.reset();
  made_ = 0;
  sink_ = sink;
  context_ = context;
}

void SoundTrack::write(uint64_t at, uint8_t reg, uint8_t value) {
  run_to(at);
  chip_.write(reg, value);
}

void SoundTrack::run_to(uint64_t end) {
  while (made_ < end) {
    const uint64_t left = end - made_;
    const uint32_t count = left < block_samples ? static_cast<uint32_t>(left) : block_samples;
    chip_.generate(block_, count);
    if (sink_) sink_(context_, block_, count);
    made_ += count;
  }
}

}  // namespace vpc
