#pragma once

// std::from_chars for double, which libc++ 14 lacks, for toml++ to read numbers with instead of
// an istringstream: that would link libc++'s whole locale library into the builder's module and
// more than double its size. Included before toml++ by the module's build only.
//
// A number reads as the main build's istream reads it (libstdc++): strtod's value, and a failure
// when it overflows to infinity, so that toml++ gives the same message for it in both builds.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  // toml++ hands over the digits alone, at most 128 of them, without a closing zero.
  char digits[160];
  const string_view text(first, size_t(last - first));
  if (text.size() >= sizeof digits) return {first, errc::invalid_argument};
  text.copy(digits, text.size());
  digits[text.size()] = '\0';
  char* end = nullptr;
  const double read = std::strtod(digits, &end);
  if (end != digits + text.size() || std::isinf(read)) return {first, errc::invalid_argument};
  value = read;
  return {last, errc{}};
}

}  // namespace std
