#pragma once

// korvel-intro make: a board's own intro as the files people pass around. From one content file,
// the DOS program, the self-contained page and the archive's description; or, with --init, the
// faithful intro's own content as a starting point.

#include <optional>
#include <string>
#include <vector>

#include "make/made_files.h"

namespace app {

// Everything make writes, made in memory from the content file: NAME.COM, NAME.html, FILE_ID.DIZ
// and, given a time for its entries, NAME.ZIP. False with one line in error, for a content file
// with a fault or a build without the DOS program or the page. Into warnings, if given, what the
// content does that is likely not meant, one line each ("end.ans: row 7 fills all 80 columns ...").
bool make_files(const std::string& content_file, std::optional<make::DosTime> zip_time,
                std::vector<make::MadeFile>& files, std::string& error,
                std::vector<std::string>* warnings = nullptr);

// The arguments after "make". Returns the exit code: 0, 1 when writing failed, 2 for bad usage
// or a content file with a fault; messages on standard error, the files written on standard
// output.
int make_command(const std::vector<std::string>& arguments);

std::string make_usage_text();

}  // namespace app
