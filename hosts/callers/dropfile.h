#pragma once

// DOOR32.SYS, the drop file boards write for a door: line 1 the kind of line (0 local, 1 serial,
// 2 telnet), line 2 the handle of the caller's connection, then facts about the caller that this
// door does not need. Read whole and checked before anything is used: a file of a few hundred
// bytes at most, so a larger one is refused.

#include <string>

namespace callers {

constexpr std::size_t most_dropfile_bytes = 4096;

struct DropFile {
  enum CommType { local = 0, serial = 1, telnet = 2 };
  CommType comm_type = local;
  int handle = -1;
};

// False with one line in error for a file that cannot be read or is not a DOOR32.SYS this door
// can use (a serial line among them).
bool read_door32_sys(const std::string& path, DropFile& drop, std::string& error);
// The same from the file's text; path only names it in the error.
bool parse_door32_sys(const std::string& path, const std::string& text, DropFile& drop,
                      std::string& error);

}  // namespace callers
