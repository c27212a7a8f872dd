// libFuzzer's entry for a caller's telnet stream: any bytes through TelnetLink::receive in two
// pieces, split where the input's first byte says, then the same bytes sent back through send().
// Built by -DKORVEL_FUZZ=ON with clang (see tests/fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/callers/telnet_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  callers::TelnetLink link;
  std::string out;
  link.start(out);
  callers::TelnetEvents events;
  link.receive(data + 1, split, events, out);
  link.receive(data + 1 + split, size - 1 - split, events, out);
  // Nothing the caller sends comes out bigger than it went in, nor out of its bounds.
  const bool sized =
      (link.columns() == 0 && link.rows() == 0) ||
      (link.columns() >= callers::min_columns && link.columns() <= callers::max_columns &&
       link.rows() >= callers::min_rows && link.rows() <= callers::max_rows);
  if (events.data.size() > size || link.terminal_type().size() > callers::max_terminal_type ||
      !sized)
    std::abort();
  for (char c : link.terminal_type()) {
    if (c <= 0x20 || c >= 0x7F || (c >= 'A' && c <= 'Z')) std::abort();
  }
  std::string sent;
  link.send(std::string_view(reinterpret_cast<const char*>(data), size), sent);
  if (sent.size() > 2 * size) std::abort();
  return 0;
}
