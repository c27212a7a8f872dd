#include "hosts/callers/glyph_writer.h"

namespace callers {

void write_changes(const Grid*, const Grid&, const Dialect&, std::string&) {}

}  // namespace callers
