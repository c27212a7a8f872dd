#pragma once

// What DOS printed, made fit for a terminal of any width. The PC's 80-column text screen moves to
// the next row after the 80th character of a row by itself, and the end text relies on that: its
// lines follow one another with no line break. A wider terminal would run them together.

#include <string>
#include <string_view>

namespace terminal {

constexpr int dos_columns = 80;

// The same bytes, with CR LF put in wherever the text screen would have wrapped.
std::string with_screen_wraps(std::string_view dos_output);

}  // namespace terminal
