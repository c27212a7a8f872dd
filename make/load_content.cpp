#include "make/load_content.h"

namespace make {

bool load_content_text(const std::string& path, std::string_view text, const FileLoader& load,
                       content::BuiltTables& built, std::string& error,
                       const ExtraGlyphs& extra_glyphs) {
  ContentFile content;
  return read_content_text(path, text, load, extra_glyphs, content, error) &&
         content::build_tables(content, built, error);
}

}  // namespace make
