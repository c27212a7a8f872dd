#include "hosts/callers/cell_reducer.h"

namespace callers {

void CellReducer::resize(const terminal::Layout&) {}
void CellReducer::true_colour(const uint8_t*, const uint8_t*, std::vector<GlyphCell>&) {}
void CellReducer::ansi(const uint8_t*, const uint8_t*, bool, std::vector<GlyphCell>&) {}

}  // namespace callers
