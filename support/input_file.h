#pragma once

// Files the program reads that a user names (a console font, a content file, an end screen):
// opened without blocking, so that a FIFO or a device cannot hold the program in open(), and
// only when they are regular files, whose size is then known before anything is read.

#include <cstdint>
#include <string>

namespace support {

struct InputFile {
  int fd = -1;               // open for reading, the caller's to close; -1 when refused
  int error_number = 0;      // why open() or fstat() failed, when it did
  bool not_regular = false;  // opened, but a directory, a FIFO, a device: closed again
  uint64_t size = 0;         // the size of the regular file
};

InputFile open_regular_file(const std::string& path);

}  // namespace support
