#include "support/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/message.h"

namespace support {
namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A short name of the program's own, however long the target's is: a target whose name is as
// long as a name may be still gets a temporary.
std::string unique_name(const std::string& directory) {
  uint8_t random[6] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness a counter still tells apart this process's names, and
    // exclusive creation the names of others.
    static std::atomic<uint32_t> counter{0};
    const uint64_t stamp = (uint64_t{static_cast<uint32_t>(getpid())} << 24) ^ counter++;
    std::memcpy(random, &stamp, std::min(sizeof random, sizeof stamp));
  }
  char name[32];
  std::snprintf(name, sizeof name, ".korvel-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1],
                random[2], random[3], random[4], random[5]);
  return directory + "/" + name;
}

// The file at path, kept under a name of the program's own beside it while the set takes its
// place: a second hard link where the file system has them, so that the name is never missing,
// else the file itself moved aside. False, with errno, where neither can be done; a directory is
// never moved, and found by the rename that follows.
bool keep_aside(const std::string& path, std::string& kept) {
  struct stat about {};
  if (lstat(path.c_str(), &about) != 0 || S_ISDIR(about.st_mode)) return true;
  const std::string directory = directory_of(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = unique_name(directory);
    if (link(path.c_str(), name.c_str()) == 0) {
      kept = name;
      return true;
    }
    if (errno == EEXIST) continue;
    // No hard links here: the name is taken exclusively first, so that the move replaces
    // nothing but the program's own empty file.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    close(fd);
    if (std::rename(path.c_str(), name.c_str()) != 0) {
      const int saved = errno;
      unlink(name.c_str());
      errno = saved;
      return false;
    }
    kept = name;
    return true;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

bool OutputFile::create(const std::string& path, std::string& error) {
  abandon();
  const std::string directory = directory_of(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = unique_name(directory);
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = cannot("create", path, errno);
      return false;
    }
    path_ = path;
    temporary_ = temporary;
    fd_ = fd;
    return true;
  }
  error = cannot("create", path, EEXIST);
  return false;
}

bool OutputFile::write(const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd_, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::close_temporary() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // A full disk may only show when the file is closed.
  const int closed = close(fd_);
  fd_ = -1;
  return closed == 0;
}

bool OutputFile::commit(std::string& error) {
  if (!close_temporary()) {
    error = cannot("write", path_, errno);
    abandon();
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = cannot("write", path_, errno);
    abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

OutputFile* OutputSet::add(const std::string& path, std::string& error) {
  auto file = std::make_unique<OutputFile>();
  if (!file->create(path, error)) return nullptr;
  files_.push_back(std::move(file));
  return files_.back().get();
}

bool OutputSet::commit(std::string& error, bool (*stopped)()) {
  for (auto& file : files_) {
    if (!file->close_temporary()) {
      error = cannot("write", file->path_, errno);
      abandon();
      return false;
    }
  }
  // What each target was before its rename: kept aside under kept[n], or, empty, nothing there.
  std::vector<std::string> kept(files_.size());
  size_t done = 0;
  error.clear();
  for (; done < files_.size(); ++done) {
    if (stopped && stopped()) break;
    OutputFile& file = *files_[done];
    if (!keep_aside(file.path_, kept[done])) {
      error = cannot("write", file.path_, errno);
      break;
    }
    if (std::rename(file.temporary_.c_str(), file.path_.c_str()) != 0) {
      error = cannot("write", file.path_, errno);
      // A file moved aside comes back; a second link is simply dropped.
      struct stat about {};
      if (!kept[done].empty() && lstat(file.path_.c_str(), &about) != 0) {
        std::rename(kept[done].c_str(), file.path_.c_str());
      }
      if (!kept[done].empty()) unlink(kept[done].c_str());
      kept[done].clear();
      break;
    }
    file.temporary_.clear();
  }
  if (done == files_.size()) {
    for (const std::string& name : kept) {
      if (!name.empty()) unlink(name.c_str());
    }
    files_.clear();
    return true;
  }
  // Put back, the last first, every target renamed over.
  std::string not_back;
  while (done > 0) {
    --done;
    const std::string& target = files_[done]->path_;
    const bool back = kept[done].empty() ? unlink(target.c_str()) == 0
                                         : std::rename(kept[done].c_str(), target.c_str()) == 0;
    if (!back) {
      not_back += (not_back.empty() ? "'" : ", '") + target + "'";
      if (!kept[done].empty()) not_back += " (the old one is " + kept[done] + ")";
    }
  }
  if (!not_back.empty()) error += "; could not put back " + not_back;
  abandon();
  return false;
}

void OutputSet::abandon() {
  for (auto& file : files_) file->abandon();
  files_.clear();
}

FolderLock::~FolderLock() {
  release();
}

void FolderLock::release() {
  if (fd_ >= 0) close(fd_);  // and with it the lock
  fd_ = -1;
}

bool FolderLock::open(const std::string& directory, std::string& error) {
  release();
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = cannot("open the directory", directory, errno);
    return false;
  }
  return true;
}

bool FolderLock::try_take() {
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

}  // namespace support
