// libFuzzer's entry for the content file's reader: any bytes as the content file's text, its end
// screen and tune served from memory as the builder's module serves them, so that no input reads
// the disk.
// Built by -DKORVEL_FUZZ=ON with clang (see tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/built_tables.h"
#include "content/content_file.h"

namespace {

// A RAD tune of one note, and the same cut short, for the music key.
const std::string tune = [] {
  std::string bytes = "RAD by REALiTY!!\x10\x06";
  bytes += std::string("\x01\x01\x02\x00\x1a\xf3\xf4\x45\x35\x0c\x00\x00", 12);
  bytes += std::string("\x00\x01\x00", 3);  // no more instruments; one order, pattern 0
  bytes += std::string("\x61\x00", 2) + std::string(62, '\0');  // pattern 0 after this table
  bytes += "\x80\x80\x41\x10";  // line 0, channel 0: C# in octave 4, instrument 1
  return bytes;
}();

// A small screen of each kind, a tune, and a name for each that the inputs can find.
bool serve(const std::string& path, std::string& bytes, std::string& why) {
  if (path == "tune.rad" || path == "music/TUNE.RAD") {
    bytes = tune;
  } else if (path == "cut.rad") {
    bytes = tune.substr(0, tune.size() - 2);
  } else if (path == "end.ans" || path == "art/end.ans") {
    bytes = "\x1b[1;33mhello\x1b[0m\r\n\x1b[44m board \x1b[0m\r\n";
  } else if (path == "end.txt" || path == "END.TXT") {
    bytes = "  call the board\r\n\r\n  telnet example.org\r\n";
  } else {
    why = "No such file or directory";
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ContentFile content;
  std::string error;
  if (read_content_text("intro.toml", text, serve, content::shipped_extra_glyphs(), content,
                        error)) {
    content::BuiltTables built;
    content::build_tables(content, built, error);
  }
  return 0;
}
