#include "make/file_id.h"

#include <vector>

#include "content/code_page.h"

namespace make {

std::string file_id_diz(const content::BuiltTables& built) {
  std::vector<std::string> lines;
  if (!built.file_id.empty()) {
    lines = built.file_id;
  } else {
    const std::string author = content::one_line(built.author);
    const std::string group = content::one_line(built.group);
    lines = {built.name, "VGA intro for DOS"};
    // A title the name alone gives says nothing more.
    if (built.title != content::title_of_name(built.name)) lines.push_back(built.title);
    const std::string both = "by " + author + " / " + group;
    if (!author.empty() && !group.empty() && both.size() <= file_id_columns) {
      lines.push_back(both);
    } else {
      if (!author.empty()) lines.push_back("by " + author);
      if (!group.empty()) lines.push_back(group);
    }
    lines.push_back(built.address);
    // Only the board's own lines may be blank.
    std::erase_if(lines, [](const std::string& line) { return content::one_line(line).empty(); });
  }
  if (lines.size() > file_id_lines) lines.resize(file_id_lines);
  std::string text;
  for (const std::string& line : lines) {
    // A control byte would move the cursor, end the file or start a line of its own in the
    // BBS's listing; a line too long is cut, never wrapped past the ten lines.
    std::string shown;
    for (char c : line) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    if (shown.size() > file_id_columns) shown.resize(file_id_columns);
    text += shown + "\r\n";
  }
  return text;
}

}  // namespace make
