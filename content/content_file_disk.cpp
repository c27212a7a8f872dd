// The content file and its end screen read from the disk, apart from the reader itself, which the
// page builds without a file system.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "content/content_file.h"
#include "content/paths.h"
#include "support/input_file.h"

namespace {

// Reads a whole regular file of at most most_content_file_bytes. Opened without blocking, so
// that a FIFO is refused instead of waited on.
// The path's real form, every link followed; "" when it has none.
std::string real_path(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// Whether the file open as fd is within the directory: the real form of its path lies inside
// the directory's real form, and names the file opened, not one a link was changed to since.
bool inside(const std::string& directory, const std::string& path, int fd) {
  std::string real_directory = real_path(directory.empty() ? "." : directory);
  std::string real = real_path(path);
  if (real_directory.empty() || real.empty()) return false;
  if (real_directory.back() != '/') real_directory += '/';
  if (real.compare(0, real_directory.size(), real_directory) != 0) return false;
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::stat(real.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// within: when not null, the directory the file must be in once its links are followed.
bool read_bounded(const std::string& path, std::string& bytes, std::string& why,
                  const std::string* within = nullptr) {
  const support::InputFile input = support::open_regular_file(path);
  if (input.error_number != 0 || input.not_regular) {
    why = input.not_regular ? "not a regular file" : std::strerror(input.error_number);
    return false;
  }
  if (within && !inside(*within, path, input.fd)) {
    ::close(input.fd);
    why = "a link to outside the content file's directory";
    return false;
  }
  bytes.clear();
  bool ok = true;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(input.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (bytes.size() + size_t(n) > most_content_file_bytes) {
      why = too_large_content_file;
      ok = false;
    } else {
      bytes.append(buffer, size_t(n));
    }
  }
  ::close(input.fd);
  return ok;
}

}  // namespace

bool read_content_file(const std::string& path, const ExtraGlyphs& extra_glyphs, ContentFile& out,
                       std::string& error) {
  std::string bytes, why;
  if (!read_bounded(path, bytes, why)) {
    error = path + ": cannot read: " + why;
    return false;
  }
  // What the content file names is read only from within its own directory.
  const std::string directory = content::path_parent(path);
  const FileLoader beside = [&directory](const std::string& named, std::string& named_bytes,
                                         std::string& named_why) {
    return read_bounded(named, named_bytes, named_why, &directory);
  };
  return read_content_text(path, bytes, beside, extra_glyphs, out, error);
}
