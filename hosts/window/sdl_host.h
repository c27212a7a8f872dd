#pragma once

// The window host: the intro on the virtual PC, shown in an SDL2 window in step with a VGA's
// 70.0863 Hz retrace kept on the wall clock, the keyboard passed on as a PC keyboard's scan codes.
// Alt+Enter and F11 toggle fullscreen and stay with the host. A board's tune plays through SDL2's
// audio in step with the frames (support/sound_output.h) unless options.mute; M mutes and
// unmutes it. After the fade the window shows the end screen until a key is pressed or a few
// seconds pass; the end text goes to standard output as the rows the screen shows, one line
// each. Closing the window or a stop signal (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) ends at once, the end text still printed; a signal exits 128 + it,
// the first one if more come.
//
// Scaling to the window keeps pixels sharp: whole-pixel copies, then smoothing only across the
// edges left over. With a GPU the picture goes through SDL's renderer and the GPU scales it.
// Where drawing is in software anyway (Mesa's llvmpipe, softpipe or swrast, SDL's software
// renderer; any virtual X server) there is no renderer: the CPU scales the picture once straight
// into the window's own surface and only the rows that changed are sent, on X11 through shared
// memory. KORVEL_WINDOW_PRESENT=surface or KORVEL_WINDOW_PRESENT=renderer overrides the choice.
// With KORVEL_WINDOW_STATS=1 it reports its timing, and which way it presented, on standard error
// at the end.
//
// Depends on SDL2, the virtual PC (vpc/), the pacing loop it shares with the terminal
// (support/pacing.h) and the end screen's drawing (support/text_screen.h). What it cannot do:
// keep to the display's own refresh (frames follow the VGA's clock, and a 60 Hz display shows
// the newest of those due), or show anything without a display (it then says so and returns).

#include <optional>
#include <string>

#include "hosts/window/window_options.h"

namespace window {

// The exit code of the intro (128 + the signal that stopped it), or nothing with a reason in
// error when no window could be opened (no display, one that cannot be reached, no video driver).
std::optional<int> run(const WindowOptions& options, std::string& error);

}  // namespace window
