#include "content/paths.h"

namespace content {

// Paths as std::filesystem takes them apart on POSIX, which the page's C++ library lacks: the
// last component's extension (none for ".", ".." or a name starting with its only dot), the
// directory a file is in, and a relative path joined to it.
std::string path_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return "";
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot));
}

std::string path_parent(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view parent = path.substr(0, slash + 1);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(parent);
}

std::string path_joined(const std::string& directory, const std::string& relative) {
  if (directory.empty()) return relative;
  return directory.back() == '/' ? directory + relative : directory + "/" + relative;
}

bool named_file_path(const std::string& content_path, const std::string& named, std::string& path,
                     std::string& why) {
  if (named.find('\0') != std::string::npos) {
    why = "holds U+0000, where the name would end";
    return false;
  }
  if (!named.empty() && named.front() == '/') {
    why = "is not relative to the content file's directory";
    return false;
  }
  // Components below the directory, counted as the path goes; ".." taking one past it leaves.
  long depth = 0;
  for (size_t start = 0; start <= named.size();) {
    size_t end = named.find('/', start);
    if (end == std::string::npos) end = named.size();
    std::string_view component(named.data() + start, end - start);
    if (component == "..") {
      if (--depth < 0) {
        why = "leads out of the content file's directory";
        return false;
      }
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  path = path_joined(path_parent(content_path), named);
  return true;
}

}  // namespace content
