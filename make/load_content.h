#pragma once

// A board's content file read and built in one step, as every program that shows or makes a
// board's intro needs it: the command line's --intro and make, the builder page's module, and the
// tests' tools.

#include <string>
#include <string_view>

#include "content/built_tables.h"
#include "content/content_file.h"

namespace make {

// The content file at path, read and built into built. False with one line in error (the
// reader's "file:line:column: what", or why the end screen cannot be shown) and built untouched
// when either step fails.
bool load_content_file(const std::string& path, content::BuiltTables& built, std::string& error,
                       const ExtraGlyphs& extra_glyphs = content::shipped_extra_glyphs());

// The same from a content file's text, named path in messages, its end screen read by load: for
// a caller whose files are not on a disk (the builder page's module, which has no disk reader).
bool load_content_text(const std::string& path, std::string_view text, const FileLoader& load,
                       content::BuiltTables& built, std::string& error,
                       const ExtraGlyphs& extra_glyphs = content::shipped_extra_glyphs());

}  // namespace make
