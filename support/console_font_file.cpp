// The console fonts on the disk: read whole, gzipped or not, and parsed by text_screen.cpp.

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/input_file.h"
#include "support/text_screen.h"

namespace support {

// From support/console_fonts.txt. The builder page's module embeds those of these fonts that the
// build machine has, so that it draws the end screen as the native program does by default.
const char* const console_font_paths[] = {
#include "support/console_font_paths.inc"
    nullptr,
};

namespace {

// Console fonts are a few kilobytes; the largest, of 512 big glyphs with a Unicode table, well
// under this, packed or not.
constexpr std::size_t largest_font_file = 1 << 20;

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Never a large one.
  const InputFile input = open_regular_file(path);
  if (input.error_number != 0) {
    error = path + ": cannot open: " + std::strerror(input.error_number);
    return false;
  }
  if (input.not_regular) {
    error = path + ": not a regular file";
    return false;
  }
  if (input.size > largest_font_file) {
    close(input.fd);
    error = path + ": too large for a console font (" + std::to_string(input.size) +
            " bytes; at most " + std::to_string(largest_font_file) + ")";
    return false;
  }
  // gzread reads files that are not compressed just as well.
  gzFile file = gzdopen(input.fd, "rb");
  if (!file) {
    close(input.fd);
    error = path + ": cannot read";
    return false;
  }
  bytes.clear();
  uint8_t buffer[16384];
  while (true) {
    const int n = gzread(file, buffer, sizeof buffer);
    int code = Z_OK;
    const char* reason = gzerror(file, &code);
    // A gzip stream cut short reads as its bytes so far; only gzerror tells.
    if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
      error = path + ": cannot read: " + (code == Z_ERRNO ? std::strerror(errno) : reason);
      gzclose(file);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > largest_font_file) {
      gzclose(file);
      error = path + ": too large for a console font once unpacked (over " +
              std::to_string(largest_font_file) + " bytes)";
      return false;
    }
  }
  gzclose(file);
  return true;
}

}  // namespace

bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error) {
  std::vector<uint8_t> data;
  return read_whole_file(path, data, error) && read_console_font(path, data, font, error);
}

bool load_any_console_font(ConsoleFont& font, std::string& error) {
  error.clear();
  const char* named = std::getenv("KORVEL_TEXT_FONT");
  if (named && *named) {
    if (load_console_font(named, font, error)) return true;
  } else {
    std::size_t count = 0;
    while (console_font_paths[count]) ++count;
    const auto load = [](std::size_t which, ConsoleFont& font, std::string& error) {
      return load_console_font(console_font_paths[which], font, error);
    };
    if (load_first_console_font(count, load, font, error)) return true;
  }
  error +=
      " (Debian package console-setup-linux has the VGA's fonts; KORVEL_TEXT_FONT may name "
      "another PSF font)";
  return false;
}

}  // namespace support
