#pragma once

// Text in code page 437, the one DOS, a BBS and FILE_ID.DIZ show: a board's title, address and
// description are kept in it, and written out as UTF-8 where a window, a page or a video's tag
// wants Unicode.

#include <optional>
#include <string>
#include <string_view>

namespace content {

// The code that shows c among those a line of text may hold (20h to FFh but 7Fh, as below 20h
// and 7Fh DOS and BBS software move the cursor, ring or stop); none when c has no such code.
std::optional<unsigned char> code_page_437_code(char32_t c);

// Code page 437 text as the characters it shows.
std::string code_page_437_as_utf8(std::string_view text);

// Text that stays one line wherever it is shown: each byte below 20h and 7Fh a space, a run of
// spaces one, none at either end. SAUCE fields are meant as text but may hold anything.
std::string one_line(std::string_view text);

}  // namespace content
