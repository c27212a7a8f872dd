#pragma once

// Paths taken apart as std::filesystem does on POSIX, for the builder's module, whose C++ library
// has no std::filesystem.

#include <string>
#include <string_view>

namespace content {

// The last component's extension with its dot: none for ".", "..", or a name whose only dot is its
// first character.
std::string path_extension(std::string_view path);

// The directory the path's last component is in, "" for a bare name.
std::string path_parent(std::string_view path);

// A relative path joined to a directory ("" for the current one).
std::string path_joined(const std::string& directory, const std::string& relative);

}  // namespace content
