#pragma once

// The builder page's fields as the page and the module hand them to each other: the content
// file's keys, unchecked, as text the module parses without a JSON parser. Entries one after
// another, each
//
//   KEY ' ' LENGTH '\n' VALUE '\n'
//
// LENGTH the decimal number of VALUE's bytes (UTF-8), so that a value may hold anything. KEY is
// name, title, scroll_text, end_screen, music or address (each at most once); background, face,
// shade or stars, VALUE "R G B" of 0 to 63; glyph, VALUE its character, starting a glyph; row,
// VALUE one row of the last glyph, at most 9 of them; file_id_line, VALUE the next line of
// [file_id] lines.

#include <string>
#include <string_view>

#include "content/content_file_writer.h"

namespace builder {

// At most this many bytes of fields, and of a value's length that many digits.
inline constexpr size_t most_fields_bytes = 4 << 20;

// Reads text into keys; false with why it is malformed, keys untouched.
bool read_page_fields(std::string_view text, ContentKeys& keys, std::string& why);

// The fields of keys, which read_page_fields reads back as them.
std::string page_fields(const ContentKeys& keys);

}  // namespace builder
