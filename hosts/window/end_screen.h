#pragma once

// After the fade: the 80 x 25 end screen drawn in a console font, its cursor and blinking
// characters blinking on the VGA's clock, until a key goes down, the window closes or five seconds
// pass. Without a console font the end text is on standard output only, and a line on standard
// error says so.

#include <chrono>

#include "hosts/window/input.h"
#include "hosts/window/screen.h"

namespace window {

// How long the end screen waits for a key.
constexpr auto end_screen_time = std::chrono::seconds(5);

// start: when the VGA's clock started, which times the cursor.
void show_end_screen(Screen& screen, Input& input, Clock::time_point start);

}  // namespace window
