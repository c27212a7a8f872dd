// The native side of the builder module's tests: a content file read and built as make does it,
// and written into DIR as the module answers the page: block (the content block at base 0),
// FILE_ID.DIZ, name and title. A refusal is one line on standard error and exit code 2.
//
//   native_answer FILE DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "make/file_id.h"
#include "make/load_content.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: native_answer FILE DIR\n");
    return 2;
  }
  content::BuiltTables built;
  std::string error;
  if (!make::load_content_file(argv[1], built, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::vector<uint8_t> block = content::content_block(built, 0);
  const std::string directory = argv[2];
  const std::pair<const char*, std::string> answer[] = {
      {"block", std::string(block.begin(), block.end())},
      {"FILE_ID.DIZ", make::file_id_diz(built)},
      {"name", built.name},
      {"title", built.title},
  };
  for (const auto& [name, bytes] : answer) {
    std::ofstream out(directory + "/" + name, std::ios::binary);
    out << bytes;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s/%s\n", directory.c_str(), name);
      return 1;
    }
  }
  return 0;
}
