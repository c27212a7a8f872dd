#pragma once

// The end screen as the terminal leaves it in the scrollback when it was written into text memory
// with colours (a board's ANSI art): its rows as lines of text in their colours.

#include <string>

#include "hosts/terminal/colour.h"
#include "vpc/virtual_pc.h"

namespace terminal {

// The rows support::screen_as_text gives, each cell's character (code page 437 in UTF-8) in its
// text colours as the DAC shows them, through SGR sequences in the colour mode. Background 0 is
// left as the terminal's own, so the art sits on the terminal as text does; trailing blanks are
// left out only there. Attribute bit 7 is the bright background with the blink bit cleared, and
// blinks (SGR 5) with it set. Each row ends with the colours reset, before its newline, so that
// scrolling never fills a new line with a colour.
std::string coloured_screen_text(const vpc::Machine& pc, ColourMode mode);

}  // namespace terminal
