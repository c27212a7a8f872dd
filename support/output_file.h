#pragma once

// A file that appears under its name only when it is complete. It is written under a name of its
// own in the target's directory, created exclusively and never through a link, so that two runs
// writing the same target never share a file, a link planted at a guessable name is never
// followed, and a user's own FILE.part is never touched. Committing renames it over the target,
// which replaces an existing file atomically; anything else removes it.

#include <cstddef>
#include <string>

namespace support {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { abandon(); }

  // Creates the temporary beside path. False with a reason that names path, never the temporary.
  bool create(const std::string& path, std::string& error);

  // The open temporary, for writers that take a descriptor.
  int fd() const { return fd_; }
  // Every byte, or false with errno set.
  bool write(const void* bytes, std::size_t count);

  // Closes the temporary and renames it over the target. False with a reason naming the target;
  // the temporary is gone either way.
  bool commit(std::string& error);
  // Closes and removes the temporary, if there is one.
  void abandon();

  const std::string& path() const { return path_; }
  // The name it is written under until committed, for writers that open a path themselves.
  const std::string& temporary() const { return temporary_; }

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace support
