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

// A file a content file names, by the path in its key: the content file's directory joined to it,
// or false with why it is refused ("holds a NUL, ...") for the caller to put after the key. Each
// key that names a file takes it from here, so that none reads beyond the content file's
// directory by its words alone: no NUL (the name would end there when opened), no absolute path,
// no ".." above the directory. A link that leads out of it is the disk reader's to refuse.
bool named_file_path(const std::string& content_path, const std::string& named, std::string& path,
                     std::string& why);

}  // namespace content
