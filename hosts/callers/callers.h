#pragma once

// The intro for a board's callers, in the terminals they call with: `korvel-intro door`, one
// caller whose connection is standard input and output or the socket a DOOR32.SYS names, and
// `korvel-intro serve`, a telnet server showing it to everyone who calls. Each caller sees the
// core's own frames drawn for their terminal (sixel, 24-bit half blocks or sixteen-colour cells),
// ends them with Esc, sees the fade and the end screen in their terminal's terms, and goes back
// to the board (door) or is hung up (serve).
//
// Every caller of one server sees the same frames at the same time, as from one broadcast: each is
// drawn once for each kind of terminal and shared. A caller whose line is slow sees fewer of them,
// never later ones; nothing a caller sends can hold up another.

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/callers/terminal_profile.h"

namespace callers {

struct DoorOptions {
  std::optional<std::string> dropfile;  // DOOR32.SYS: the connection is the socket it names
  Rendering rendering = Rendering::automatic;
  uint32_t frames = 0;  // the intro ends after this many frames; 0 for one pass of the text
};

struct ServeOptions {
  std::string host = "127.0.0.1";  // empty for every address
  uint16_t port = 2323;
  uint32_t callers = 32;  // at most this many at once; more are told the lines are busy
  Rendering rendering = Rendering::automatic;
  uint32_t frames = 0;  // each caller's intro ends after this many frames; 0 for only on Esc
};

// Runs the door and returns its exit code: 0 when the intro ended (Esc, --frames) or the caller
// hung up, 1 when it could not start, 2 for a bad drop file.
int door(const DoorOptions& options);

// Serves until SIGTERM, SIGINT or SIGHUP, which end every call with the end screen, then returns
// 0; 1 when it cannot listen.
int serve(const ServeOptions& options);

// "ADDR:PORT", ":PORT" or "PORT" into host and port; false for anything else.
bool parse_listen_address(const std::string& text, std::string& host, uint16_t& port);

}  // namespace callers
