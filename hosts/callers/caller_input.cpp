#include "hosts/callers/caller_input.h"

namespace callers {

void CallerInput::feed(uint8_t byte, uint64_t, std::vector<CallerEvent>& out) {
  out.push_back({byte == 0x1B ? CallerEvent::esc : CallerEvent::key});
}
void CallerInput::tick(uint64_t, std::vector<CallerEvent>&) {}
uint64_t CallerInput::deadline_ms() const {
  return 0;
}

}  // namespace callers
