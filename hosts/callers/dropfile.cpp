#include "hosts/callers/dropfile.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "support/input_file.h"
#include "support/message.h"

namespace callers {
namespace {

// Line `number` (from 1) without its CR LF, or false where the file has fewer.
bool line_of(const std::string& text, int number, std::string& line) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) {
    start = text.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  if (start >= text.size()) return false;
  std::size_t end = text.find('\n', start);
  line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
  return true;
}

// The whole line must be one decimal number: "2x" stops short of end and fails, as do "+2" and a
// value too large for long. "-1" passes, so the caller checks the range.
bool number_of(const std::string& line, long& value) {
  const char* end = line.data() + line.size();
  auto [stop, problem] = std::from_chars(line.data(), end, value);
  return problem == std::errc{} && stop == end && !line.empty();
}

}  // namespace

bool parse_door32_sys(const std::string& path, const std::string& text, DropFile& drop,
                      std::string& error) {
  const std::string name = support::shown(path);
  std::string line;
  long value = 0;
  if (!line_of(text, 1, line) || !number_of(line, value) || value < 0 || value > 2) {
    error = name + ": line 1 is not a comm type (0 local, 1 serial, 2 telnet)";
    return false;
  }
  drop.comm_type = static_cast<DropFile::CommType>(value);
  if (drop.comm_type == DropFile::serial) {
    error = name +
            ": line 1 says a serial line (1), which this door cannot use; it takes 0 "
            "(local) or 2 (telnet)";
    return false;
  }
  if (!line_of(text, 2, line) || !number_of(line, value) || value < 0 || value > 65535) {
    error = name + ": line 2 is not the handle of the caller's connection";
    return false;
  }
  drop.handle = static_cast<int>(value);
  return true;
}

bool read_door32_sys(const std::string& path, DropFile& drop, std::string& error) {
  const support::InputFile file = support::open_regular_file(path);
  if (file.fd < 0) {
    error = file.not_regular ? support::shown(path) + ": not a regular file"
                             : support::cannot("read the drop file", path, file.error_number);
    return false;
  }
  // Checked before the buffer is allocated, so the size a file claims cannot decide how much
  // memory is taken.
  if (file.size > most_dropfile_bytes) {
    close(file.fd);
    error = support::shown(path) + ": larger than a DOOR32.SYS (" +
            std::to_string(most_dropfile_bytes) + " bytes at most)";
    return false;
  }
  std::string text(static_cast<std::size_t>(file.size), '\0');
  std::size_t got = 0;
  // One read may bring less than was asked for, so it goes on from got until the buffer is full or
  // nothing more comes.
  while (got < text.size()) {
    const ssize_t count = read(file.fd, text.data() + got, text.size() - got);
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  close(file.fd);
  // Drops the NUL filling beyond what was read, which would otherwise be parsed as part of the
  // text.
  text.resize(got);
  return parse_door32_sys(path, text, drop, error);
}

}  // namespace callers
