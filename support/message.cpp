#include "support/message.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace support {

std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A whole UTF-8 character past the C1 controls prints as itself.
    std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (byte >= 0xF5) length = 0;
    if (length && i + length <= text.size()) {
      uint32_t code = byte & (0x7F >> length);
      bool whole = true;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        whole = whole && (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3F);
      }
      const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (whole && code >= least[length] && code >= 0xA0 && code <= 0x10FFFF &&
          (code < 0xD800 || code > 0xDFFF)) {
        out.append(text.substr(i, length));
        i += length - 1;
        continue;
      }
    }
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == 0x1B) {
      out += "\\e";
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

void say(std::string_view message) {
  std::fprintf(stderr, "korvel-intro: %s\n", shown(message).c_str());
}

std::string cannot(std::string_view what, int error_number) {
  return "cannot " + std::string(what) + ": " + std::strerror(error_number);
}

std::string cannot(std::string_view what, const std::string& path, int error_number) {
  return "cannot " + std::string(what) + " '" + path + "': " + std::strerror(error_number);
}

void report(std::string_view part, std::string_view message) {
  std::fprintf(stderr, "korvel-intro %s: %s\n", shown(part).c_str(), shown(message).c_str());
}

void show_progress(std::string_view line) {
  std::fprintf(stderr, "\r%.*s", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void end_progress() {
  std::fputc('\n', stderr);
}

}  // namespace support
