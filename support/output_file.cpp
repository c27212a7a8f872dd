#include "support/output_file.h"

#include <fcntl.h>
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

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = cannot("write", path_, EBADF);
    return false;
  }
  // A full disk may only show when the file is closed.
  const int closed = close(fd_);
  const int close_errno = errno;
  fd_ = -1;
  if (closed != 0) {
    error = cannot("write", path_, close_errno);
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

}  // namespace support
