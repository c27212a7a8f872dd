#pragma once

// A file that appears under its name only when it is complete. It is written under a name of its
// own in the target's directory, created exclusively and never through a link, so that two runs
// writing the same target never share a file, a link planted at a guessable name is never
// followed, and a user's own FILE.part is never touched. Committing renames it over the target,
// which replaces an existing file atomically; anything else removes it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
  // Closes the temporary: false, with errno, where its last bytes could not be written.
  bool close_temporary();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;

  friend class OutputSet;
};

// Files that take their names together or not at all, as a set that belongs together (make's):
// every one is complete under its temporary before the first is renamed, each file a target
// replaces is kept under a name of the program's own until the last is in, and a rename that
// fails, or a stop, puts every target back as it was. Only a crash between two renames leaves a
// mix, and then the old files beside it.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet() { abandon(); }

  // The temporary for path, to write through; nullptr with a reason that names path.
  OutputFile* add(const std::string& path, std::string& error);

  // Renames each temporary over its target, in the order added, or none: false with a reason
  // naming the file that could not take its place (and any that could not be put back), every
  // target as it was and no temporary left. stopped, asked before each rename, gives up the same
  // way with an empty reason.
  bool commit(std::string& error, bool (*stopped)() = nullptr);
  // Removes every temporary.
  void abandon();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// A lock on a folder itself, as flock(1) takes one, for writers that must take turns there; it
// leaves no file behind. A file system that keeps no such locks (some network ones) lets every
// writer through.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Opens the folder, a directory, never through a link of its own name. False with a reason.
  bool open(const std::string& directory, std::string& error);
  // Takes the lock unless another holder has it: false while it is held elsewhere.
  bool try_take();
  // Lets go of the lock and the folder.
  void release();

 private:
  int fd_ = -1;
};

}  // namespace support
