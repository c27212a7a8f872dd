#pragma once

// The end screen as a capture holds it after the intro: --record and the builder page's GIF.

#include <cstdint>

#include "hosts/capture/geometry.h"
#include "support/text_screen.h"
#include "vpc/picture.h"

namespace capture {

// Held frame `frame` (from 0) of the end screen the machine shows, drawn into text
// (text_screen_width x text_screen_height indices) where it changes from the frame before: only
// the cursor and the blinking characters change, the latter only where the cursor does.
vpc::PictureView end_screen_picture(const vpc::Machine& pc, const support::ConsoleFont& font,
                                    uint32_t frame, uint8_t* text);

}  // namespace capture
