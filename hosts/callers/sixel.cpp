#include "hosts/callers/sixel.h"

namespace callers {

void encode_sixel(const uint8_t*, const uint8_t*, std::string&) {}

}  // namespace callers
