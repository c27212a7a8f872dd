#pragma once

// What the content file's text must be before toml++ sees it. Debian's toml++ 3.3 overflows the
// stack on a key of some hundred thousand parts (each part a table inside the last; the builder's
// module has a far smaller stack than a native program), reaches code it marks unreachable on a
// character U+00A1 to U+0499 (and a few blocks more) where it skips white space, and asserts on a
// table header whose name begins with neither a bare key's character nor a quote. Each of these is
// refused here first, with the same one line the parser's own faults get; no valid TOML that a
// content file could be is refused.

#include <cstddef>
#include <string>
#include <string_view>

namespace content {

// Bounds far beyond any board's content file (the faithful one has keys of one part, nesting of
// one level and lines of at most 250 bytes), and the file is at most most_content_file_bytes.
// Since an inline table is one line, no table lies more than about a hundred deep.
inline constexpr size_t most_key_parts_on_a_line = 32;   // every '.' outside strings and comments
inline constexpr size_t deepest_nesting = 32;            // '[' and '{' open at once
inline constexpr size_t longest_line_bytes = 64 * 1024;  // a scroll text of 8000 characters fits

struct TextFault {
  size_t line = 0;    // from 1
  size_t column = 0;  // from 1, in characters, as toml++ counts them
  std::string what;
};

// True when text may go to toml++; else false with the first fault in fault.
bool check_toml_text(std::string_view text, TextFault& fault);

}  // namespace content
