#pragma once

// FILE_ID.DIZ, the description BBS software shows for an archive: the name, what it is, and the
// ANSI art's SAUCE title, author and group where there are any. CP437, CR LF, at most 10 lines of
// 45 characters.

#include <string>

#include "content/built_tables.h"

namespace make {

std::string file_id_diz(const content::BuiltTables& built);

}  // namespace make
