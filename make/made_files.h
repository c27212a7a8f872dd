#pragma once

// What make writes for a board's built content, made in memory: NAME.COM, NAME.html and
// FILE_ID.DIZ, each written into the template this build made of it. The command line and the
// builder page's module both make them here, so that they are the same bytes; which templates a
// build has is decided in make/CMakeLists.txt.

#include <string>
#include <vector>

#include "content/built_tables.h"

namespace make {

struct MadeFile {
  std::string name;
  std::string bytes;
};

// The three files, in that order. False with one line in error when a template refuses the
// content or the build lacks the DOS program or the page.
bool made_files(const content::BuiltTables& built, std::vector<MadeFile>& files,
                std::string& error);

}  // namespace make
