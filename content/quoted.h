#pragma once

// Characters, keys and paths as the content file's messages show them: no control character or
// other unprintable code point reaches the terminal, which gets its U+ number instead.

#include <span>
#include <string>
#include <string_view>

namespace content {

// The UTF-8 text as code points; the text is already known to be UTF-8.
std::u32string decode_utf8(std::string_view s);

// "U+0007": at least four hex digits.
std::string code_point(char32_t c);

// A character: quoted if it prints ("'x'"), else its code point.
std::string named(char32_t c);

// "1 character", "3 characters".
std::string counted(size_t n, const std::string& what);

// A key or a path, quoted, its control characters as code points.
std::string quoted(std::string_view text);

// "unknown key 'colors'", and "did you mean 'colours'?" when a known key is one edit from it (a
// character left out, added or changed, or two side by side swapped).
std::string unknown_key(std::string_view key, std::span<const std::string_view> known);

}  // namespace content
