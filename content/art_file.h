#pragma once

// What an art file holds besides its art: the SAUCE record a drawing program puts at its end, and
// whether it was saved as UTF-8 rather than in code page 437.

#include <cstdint>
#include <span>
#include <string>

namespace content {

// What the record says: title, author and group trimmed, in code page 437; whether attribute bit
// 7 is a bright background (iCE colours) rather than blinking; the art's width in columns where
// the record gives one, else 0. All empty without a record.
struct Sauce {
  std::string title, author, group;
  bool ice_colours = false;
  int width = 0;
};

// The bytes without the SAUCE record and its comment block, what the record says in out; bytes
// without a record come back whole.
std::span<const uint8_t> without_sauce(std::span<const uint8_t> bytes, Sauce& out);

// The length of the UTF-8 sequence at bytes[at], with its character in c; 0 where there is none
// (a byte that cannot start one, an overlong form, a surrogate, past U+10FFFF, cut short).
int utf8_sequence(std::span<const uint8_t> bytes, size_t at, char32_t& c);

// Whether the art was saved as UTF-8: all of it is UTF-8, and it has a character of two bytes
// that code page 437 has too, or one of three or four bytes. Art in code page 437 is hardly ever
// UTF-8 as a whole: its blocks and lines (B0h to DFh) stand side by side, and no two of them, nor
// one alone, make a UTF-8 character. A small file may happen to be, as "─┐" (C4h BFh) is U+013F:
// such pairs are mostly characters code page 437 lacks, so they leave the file as it was.
bool saved_as_utf8(std::span<const uint8_t> bytes);

}  // namespace content
