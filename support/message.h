#pragma once

// What korvel-intro says on standard error: one line, "korvel-intro: " and the message, whatever
// bytes a path, an argument or a library's reason in it holds. Everything the program writes to
// standard error goes through here.

#include <string>
#include <string_view>

namespace support {

// The text as it can be shown on one line of a terminal: control bytes, newlines and bytes that are
// not UTF-8 escaped (\e, \n, \x07), so that an argument echoed in a message cannot break the line
// or reach the terminal as a command.
std::string shown(std::string_view text);

// "korvel-intro: MESSAGE" on standard error, the message shown(). One write of one line, nothing
// kept from one call to the next: fit for an error handler that ends the process after it.
void say(std::string_view message);

// Says the message and gives back the exit code to end with: `return support::fail(why, code);`.
inline int fail(std::string_view message, int code) {
  say(message);
  return code;
}

// The one shape of a message for a call that failed with an errno: "cannot WHAT: REASON", and
// "cannot WHAT 'PATH': REASON" for a file, as in
// `return support::fail(support::cannot("put the terminal into raw mode", errno), exit_failed);`.
std::string cannot(std::string_view what, int error_number);
std::string cannot(std::string_view what, const std::string& path, int error_number);

// "korvel-intro PART: MESSAGE", for the lines one part reports when asked to (the window's
// KORVEL_WINDOW_STATS).
void report(std::string_view part, std::string_view message);

// A progress bar's line, drawn over the one before it ("\r" and the line, nothing escaped but
// shown() parts the caller put in), and the newline that leaves the last one standing.
void show_progress(std::string_view line);
void end_progress();

}  // namespace support
