#pragma once

// The terminal host: the intro on the virtual PC, paced at the VGA's 70.0863 Hz, drawn with
// half-block characters in 24-bit colour (or the 256-colour palette) into the terminal on standard
// output, its keys read in raw mode from standard input. Used by `korvel-intro --term`, and by
// `korvel-intro` alone where there is no display.
//
// With TermOptions::sound a board's tune plays through SDL2's audio (support/sound_output.h), as
// in the window.
//
// Needs a terminal that speaks the usual xterm sequences and UTF-8; depends on the virtual PC
// (vpc/) and the pacing loop it shares with the window (support/pacing.h). What it cannot show:
// the picture smaller than 320 x 100 cells is scaled down, so single pixels blur; a terminal
// tells no key releases, so each key is released a little after it is pressed.

namespace terminal {

struct TermOptions {
  // A board's tune on this machine's sound device: off by default, since over SSH it would play
  // on the far machine, not where the terminal is.
  bool sound = false;
};

// Whether standard input and output are both terminals, as run needs.
bool usable();

// Runs the intro from power-on to its exit in the terminal, leaves the terminal as it found it,
// prints the end screen as text and returns the intro's exit code. Ctrl+C (as SIGINT), SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and a terminal that goes away (as SIGHUP) end it at once, as if Esc
// had been pressed and the fade had gone unseen, and it returns 128 + the number of the first
// of them to come.
// Ctrl+Z and SIGTSTP stop it as they stop other full-screen programs; it draws again on SIGCONT.
// A terminal that takes no bytes holds up its end by a second or two at most. The process's
// signal handlers are put back as they were when it returns.
int run(const TermOptions& options);

}  // namespace terminal
