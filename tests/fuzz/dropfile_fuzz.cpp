// libFuzzer's entry for DOOR32.SYS, the drop file a board writes for a door: any bytes as its
// text. Built by -DKORVEL_FUZZ=ON with clang (see tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/callers/dropfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  callers::DropFile drop;
  std::string error;
  if (callers::parse_door32_sys("DOOR32.SYS", text, drop, error)) {
    const bool usable =
        drop.comm_type == callers::DropFile::local || drop.comm_type == callers::DropFile::telnet;
    if (!usable || drop.handle < 0 || drop.handle > 65535) std::abort();
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();  // a refusal is one line
  }
  return 0;
}
