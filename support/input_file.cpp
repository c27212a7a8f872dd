#include "support/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace support {

InputFile open_regular_file(const std::string& path) {
  InputFile file;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error_number = errno;
    return file;
  }
  struct stat about {};
  if (fstat(fd, &about) != 0) {
    file.error_number = errno;
    close(fd);
    return file;
  }
  if (!S_ISREG(about.st_mode)) {
    file.not_regular = true;
    close(fd);
    return file;
  }
  file.fd = fd;
  file.size = static_cast<uint64_t>(about.st_size);
  return file;
}

}  // namespace support
