#pragma once

// What korvel-intro says on standard error: one line, "korvel-intro: " and the message, whatever
// bytes a path, an argument or a library's reason in it holds.

#include <string>
#include <string_view>

namespace support {

// The text as it can be shown on one line of a terminal: control bytes, newlines and bytes that are
// not UTF-8 escaped (\e, \n, \x07), so that an argument echoed in a message cannot break the line
// or reach the terminal as a command.
std::string shown(std::string_view text);

// "korvel-intro: MESSAGE" on standard error, the message shown().
void say(std::string_view message);

// Says the message and gives back the exit code to end with: `return support::fail(why, code);`.
inline int fail(std::string_view message, int code) {
  say(message);
  return code;
}

}  // namespace support
