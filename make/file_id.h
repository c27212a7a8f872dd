#pragma once

// FILE_ID.DIZ, the description BBS software shows for an archive: the board's own lines, or else
// the name, what it is, the title, the ANSI art's SAUCE author and group and the board's address
// where there are any. CP437, CR LF, at most 10 lines of 45 characters and never a byte below 20h
// or 7Fh, whatever the content's fields hold.

#include <string>

#include "content/built_tables.h"

namespace make {

std::string file_id_diz(const content::BuiltTables& built);

}  // namespace make
