#pragma once

// Ctrl+F5 in the window: the picture on show written twice, as the VGA holds it and as a monitor
// showed it, under names that no earlier screenshot has taken.

#include <cstdint>
#include <string>

#include "vpc/picture.h"

namespace window {

// 1600 x 1200: each pixel of mode 13h exactly 5 x 6.
constexpr uint32_t screenshot_scale = 5;

// Writes DIRECTORY/korvel-NNNN.png (the picture itself, indexed, with the DAC as its palette: 320 x
// 200 for the intro's frames, 640 x 400 for the end screen) and DIRECTORY/korvel-NNNN-4x3.png
// (upscaled to 4:3 with square pixels), NNNN the first number from 0001 for which neither exists
// yet; both names are claimed before anything is written, so nothing is ever replaced. Sets raw
// and upscaled to the paths written, or error.
bool write_screenshots(const std::string& directory, const vpc::PictureView& shot, std::string& raw,
                       std::string& upscaled, std::string& error);

}  // namespace window
