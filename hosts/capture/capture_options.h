#pragma once

// What --record takes when the command line leaves it open. Plain data, so that the option parser
// needs nothing of FFmpeg, and reads the same in a build without --record.

#include <cstdint>

namespace capture {

constexpr uint32_t default_scale = 2;
// Without --frames a recording lasts one pass of the scroll text the intro shows, counted when the
// run starts (a board's text is read after the options): the options leave an Esc frame of 0.
constexpr uint32_t pass_of_the_text = 0;

}  // namespace capture
