#pragma once

// What make writes for a board's built content, made in memory: NAME.COM, NAME.html and
// FILE_ID.DIZ, each written into the template this build made of it, and NAME.ZIP to upload. The
// command line and the builder page's module both make them here, so that they are the same
// bytes; which templates a build has is decided in make/CMakeLists.txt.

#include <optional>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "make/zip.h"

namespace make {

struct MadeFile {
  std::string name;
  std::string bytes;
};

// NAME.COM, NAME.html, FILE_ID.DIZ and, given a time to stamp its entries with, NAME.ZIP, in
// that order. False with one line in error when a template refuses the content or the build lacks
// the DOS program or the page. The builder page gives no time: it makes the ZIP when it is
// downloaded, with the browser's clock.
bool made_files(const content::BuiltTables& built, std::optional<DosTime> zip_time,
                std::vector<MadeFile>& files, std::string& error);

// NAME.ZIP, ready to upload: NAME.COM and FILE_ID.DIZ, stored, stamped with when.
MadeFile upload_zip(const std::string& name, const std::string& program, const std::string& file_id,
                    DosTime when);

}  // namespace make
