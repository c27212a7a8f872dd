// The content file and its end screen read from the disk, apart from the reader itself, which the
// page builds without a file system.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "content/content_file.h"
#include "support/input_file.h"

namespace {

// Reads a whole regular file of at most most_content_file_bytes. Opened without blocking, so
// that a FIFO is refused instead of waited on.
bool read_bounded(const std::string& path, std::string& bytes, std::string& why) {
  const support::InputFile input = support::open_regular_file(path);
  if (input.error_number != 0 || input.not_regular) {
    why = input.not_regular ? "not a regular file" : std::strerror(input.error_number);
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
  return read_content_text(path, bytes, read_bounded, extra_glyphs, out, error);
}
