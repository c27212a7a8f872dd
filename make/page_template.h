#pragma once

// The browser page with a board's own content in it, made without a compiler: the page the
// build bundled, which hosts/web carries as a generated source (korvel_web_page_data), with a
// board's content block in its content slot (hosts/web/content_slot.h) as base64. A board with a
// tune gets the page with the music player and the page's sound (korvel-intro-music.html) and its
// tune in the slot after the block; one without, the faithful korvel-intro.html.

#include <string>

#include "content/built_tables.h"

namespace make {

// The page showing built: its content block (and its tune, as the slot says) in the slot and its
// title in <title>, the SAUCE title of its end screen where there is one, else its name unless
// that is the faithful "KORVEL", else the page's own. A block equal to the faithful intro's, with
// no tune, leaves the slot empty, as the build has it, so that the faithful content gives the
// built page byte for byte. False with one line in error when the content does not fit the
// page's module.
bool write_page(const content::BuiltTables& built, std::string& html, std::string& error);

}  // namespace make
