#include "content/quoted.h"

#include <utility>

#include "support/utf8.h"

namespace content {

// toml++ has checked that every string is UTF-8, so this need not.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
    for (int k = 1; k <= more && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out += c;
    i += 1 + more;
  }
  return out;
}

namespace {

// Neither a control character nor Unicode's line and paragraph separators, which end a line.
bool prints(char32_t c) {
  return !(c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029);
}

}  // namespace

std::string code_point(char32_t c) {
  std::string digits;
  for (unsigned rest = unsigned(c); rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), "0123456789ABCDEF"[rest & 0xF]);
  }
  return "U+" + digits;
}

// A character as a message shows it: quoted if it prints, its code point if it does not, so that
// no control character reaches the terminal.
std::string named(char32_t c) {
  if (!prints(c)) return code_point(c);
  std::string s = "'";
  support::append_utf8(c, s);
  return s + "'";
}

std::string counted(size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A key or a path as a message shows it, control characters as code points.
std::string quoted(std::string_view text) {
  std::string s = "'";
  for (char32_t c : decode_utf8(text)) {
    if (!prints(c)) {
      s += code_point(c);
    } else {
      support::append_utf8(c, s);
    }
  }
  return s + "'";
}

namespace {

bool one_edit_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1 || a == b) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
  if (a.substr(i + 1) == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

}  // namespace

std::string unknown_key(std::string_view key, std::span<const std::string_view> known) {
  std::string said = "unknown key " + quoted(key);
  for (std::string_view k : known) {
    if (one_edit_apart(key, k)) return said + ": did you mean " + quoted(k) + "?";
  }
  return said;
}

}  // namespace content
