#include "make/load_content.h"

// Apart from load_content.cpp, so that the builder page's module, which reads no disk, is linked
// without the disk reader.

namespace make {

bool load_content_file(const std::string& path, content::BuiltTables& built, std::string& error,
                       const ExtraGlyphs& extra_glyphs) {
  ContentFile content;
  return read_content_file(path, extra_glyphs, content, error) &&
         content::build_tables(content, built, error);
}

}  // namespace make
