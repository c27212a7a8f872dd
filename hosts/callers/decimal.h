#pragma once

// A number in decimal digits at the end of a string, as escape sequences and sixel images carry
// them: the one writer of them for every encoding, without the locale or a temporary string.

#include <string>

namespace callers {

inline void append_number(unsigned n, std::string& out) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) out += digits[--count];
}

}  // namespace callers
