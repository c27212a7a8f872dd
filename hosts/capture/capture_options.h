#pragma once

// What --record takes when the command line leaves it open. Plain data, so that the option parser
// needs nothing of FFmpeg, and reads the same in a build without --record.

#include <cstdint>

namespace capture {

constexpr uint32_t default_scale = 2;
// One pass of the scroll text when --frames is not given.
constexpr uint32_t default_frames = 936;

}  // namespace capture
