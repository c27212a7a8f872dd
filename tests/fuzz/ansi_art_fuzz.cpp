// libFuzzer's entry for the ANSI art reader: any bytes as an end screen's .ans file, SAUCE record,
// UTF-8 detection, music and cursor moves and all. Built by -DKORVEL_FUZZ=ON with clang (see
// tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "content/ansi_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static content::AnsiScreen screen;  // 4 KB of cells: kept off the fuzzer's stack
  std::string error;
  content::read_ansi_art(std::span<const uint8_t>(data, size), screen, error);
  return 0;
}
