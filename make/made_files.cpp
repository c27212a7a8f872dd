#include "make/made_files.h"

#include <cstdint>

#include "make/file_id.h"
#if KORVEL_MAKES_DOS
#include "make/com_template.h"
#endif
#if KORVEL_MAKES_WEB
#include "make/page_template.h"
#endif

namespace make {

bool made_files(const content::BuiltTables& built, std::optional<DosTime> zip_time,
                std::vector<MadeFile>& files, std::string& error) {
  std::vector<MadeFile> made;
#if KORVEL_MAKES_DOS
  std::vector<uint8_t> program;
  if (!write_dos_program(built, program, error)) return false;
  made.push_back({built.name + ".COM", std::string(program.begin(), program.end())});
#else
  error = "this build has no DOS program to write into (configured without KORVEL_DOS)";
  return false;
#endif
#if KORVEL_MAKES_WEB
  std::string page;
  if (!write_page(built, page, error)) return false;
  made.push_back({built.name + ".html", std::move(page)});
#else
  error = "this build has no page to write into (configured without KORVEL_WEB)";
  return false;
#endif
  made.push_back({"FILE_ID.DIZ", file_id_diz(built)});
  if (zip_time) made.push_back(upload_zip(built.name, made[0].bytes, made[2].bytes, *zip_time));
  files = std::move(made);
  return true;
}

MadeFile upload_zip(const std::string& name, const std::string& program, const std::string& file_id,
                    DosTime when) {
  const std::string program_name = name + ".COM";
  return {name + ".ZIP", stored_zip({{program_name, program}, {"FILE_ID.DIZ", file_id}}, when)};
}

}  // namespace make
