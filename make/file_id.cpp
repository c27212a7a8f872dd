#include "make/file_id.h"

#include <vector>

namespace make {
namespace {

constexpr size_t diz_columns = 45;

}  // namespace

std::string file_id_diz(const content::BuiltTables& built) {
  std::vector<std::string> lines = {built.name, "VGA intro for DOS"};
  if (!built.title.empty()) lines.push_back(built.title);
  const std::string both = "by " + built.author + " / " + built.group;
  if (!built.author.empty() && !built.group.empty() && both.size() <= diz_columns) {
    lines.push_back(both);
  } else {
    if (!built.author.empty()) lines.push_back("by " + built.author);
    if (!built.group.empty()) lines.push_back(built.group);
  }
  std::string text;
  for (std::string& line : lines) {
    // SAUCE's fields are 35 and 20 characters, so every line fits; a longer one is cut, never
    // wrapped past the ten lines.
    if (line.size() > diz_columns) line.resize(diz_columns);
    text += line + "\r\n";
  }
  return text;
}

}  // namespace make
