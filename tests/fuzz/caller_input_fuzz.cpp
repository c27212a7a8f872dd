// libFuzzer's entry for what a caller's terminal sends once telnet is out: the input read as
// pairs, a pause (in milliseconds, with a tick between when its top bit is set) and a byte.
// Built by -DKORVEL_FUZZ=ON with clang (see tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/callers/caller_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  callers::CallerInput input;
  std::vector<callers::CallerEvent> out;
  uint64_t now = 0;
  std::size_t fed = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += data[i] & 0x7F;
    if (data[i] & 0x80) input.tick(now, out);
    input.feed(data[i + 1], now, out);
    ++fed;
    if (input.deadline_ms() && input.deadline_ms() < now) std::abort();  // a deadline passed
  }
  input.tick(now + 1000, out);
  if (out.size() > fed || input.deadline_ms() != 0) std::abort();
  for (const callers::CallerEvent& e : out) {
    if (e.kind == callers::CallerEvent::cursor_position &&
        (e.row < 1 || e.row > 9999 || e.column < 1 || e.column > 9999))
      std::abort();
  }
  return 0;
}
