// libFuzzer's entry for the content file's reader: any bytes as the content file's text, its end
// screen served from memory as the builder's module serves it, so that no input reads the disk.
// Built by -DKORVEL_FUZZ=ON with clang (see tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/built_tables.h"
#include "content/content_file.h"

namespace {

// A small screen of each kind, and a name for each that the inputs can find.
bool serve(const std::string& path, std::string& bytes, std::string& why) {
  if (path == "end.ans" || path == "art/end.ans") {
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
