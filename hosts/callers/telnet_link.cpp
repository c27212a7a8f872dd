#include "hosts/callers/telnet_link.h"

namespace callers {

TelnetLink::TelnetLink() = default;
TelnetLink::~TelnetLink() = default;
void TelnetLink::start(std::string&) {}
void TelnetLink::receive(const uint8_t* bytes, std::size_t count, TelnetEvents& events,
                         std::string&) {
  events.data.append(reinterpret_cast<const char*>(bytes), count);
}
void TelnetLink::send(std::string_view data, std::string& out) {
  out += data;
}

}  // namespace callers
