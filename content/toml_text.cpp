#include "content/toml_text.h"

#include "content/quoted.h"

namespace content {

namespace {

// toml++ 3.3's is_non_ascii_horizontal_whitespace() reaches TOML_UNREACHABLE for these. It splits
// U+00A0 to U+FEFF into 64 blocks of 1018 and sends those its bitmask (0x7FFFFFFFFFFFF75E) does
// not rule out, blocks 0, 5, 7, 11 and 63, to a switch; only U+00A0, U+3000 and U+FEFF are tested
// before it, and the switch has cases for blocks 5 and 7 alone, so the rest of blocks 0, 11 and 63
// fall to its default.
bool trips_whitespace_test(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

// Line breaks of Unicode's that toml++ takes for the end of a value but not for a line break: in
// an array, where a value may begin, it asserts on them. TOML has them in strings only.
bool unicode_line_break(char32_t c) {
  return c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

bool bare_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool check(TextFault& fault) {
    // toml++ passes over a byte order mark, and begins its first line after it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    while (at_ < text_.size() && fault_.what.empty()) {
      char c = text_[at_];
      if (c == '#') {
        skip_to_line_end();
        continue;
      }
      bool boundary = at_boundary();
      if ((c == '"' || c == '\'') && (boundary || (!in_value_ && previous_ == '.'))) {
        string(c);
        previous_ = c;
        continue;
      }
      if ((c == '[' || c == '{') && (boundary || !in_value_)) {
        open(c);
        previous_ = c;
        continue;
      }
      if (in_value_ && !value_terminator(c)) {
        bare_token();
        continue;
      }
      separator_ = false;
      if (c == '}' && depth_ > 0 && open_[depth_ - 1] == '[') {
        // toml++ asserts on a '}' where an array's value may begin; it is never TOML.
        fail("'}' inside an array, which ']' closes");
      } else if (c == ']' || c == '}') {
        if (depth_ > 0) --depth_;
        in_value_ = true;
      } else if (c == '=') {
        in_value_ = true;
        separator_ = true;
      } else if (c == ',') {
        in_value_ = depth_ == 0 || open_[depth_ - 1] == '[';
      } else if (c == '\n' && depth_ == 0) {
        in_value_ = false;
      } else {
        count_dot_or_check(c);
      }
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') line_start_ = false;
      previous_ = c;
      advance();
    }
    if (fault_.what.empty()) return true;
    fault = fault_;
    return false;
  }

 private:
  void fail(const std::string& what) {
    if (!fault_.what.empty()) return;
    fault_ = {line_, column_, what};
  }

  // Where a token starts: a quote there begins a string, a bracket an array or a table. Inside a
  // value's bare token (-'x, 1e6="x, 1[x) they are more of the token, which toml++ reads on to
  // its end; in a key, a quoted part may also follow a dot.
  bool at_boundary() const {
    char p = previous_;
    return p == ' ' || p == '\t' || p == '\n' || p == '\r' || (p == '=' && separator_) ||
           p == '[' || p == '{' || p == ',';
  }

  static bool value_terminator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' ||
           c == '#';
  }

  // A bare value (a number, a boolean, a date, or no TOML at all) to its end, which toml++ reads
  // whole before it knows what the value is.
  void bare_token() {
    separator_ = false;
    line_start_ = false;
    std::string token;  // without '_', as toml++ looks at it
    while (more() && !value_terminator(text_[at_]) && fault_.what.empty()) {
      if (text_[at_] != '_' && token.size() <= 10) token += text_[at_];
      char c = text_[at_];
      if ((c == 'T' || c == 't') && digit(previous_) && !digit(ahead(1))) {
        // toml++ takes the value for a date and time and asserts on a time that begins with
        // no digit; it is never TOML.
        fail("a date and time has the time's digits right after its " + named(char32_t(c)));
      }
      count_dot_or_check(c);
      previous_ = c;
      advance();
    }
    // A date, a space and one digit: toml++ reads on for a time and asserts at what ends it
    // (any white space of its own, Unicode's too); a time has two digits first, always.
    if (token.size() == 10 && digit(token[0]) && token[4] == '-' && token[7] == '-' &&
        ahead(0) == ' ' && digit(ahead(1)) && !digit(ahead(2))) {
      fail("a date and time has a time of HH:MM after the space");
    }
  }

  void count_dot_or_check(char c) {
    if (c == '.' && ++dots_ > most_key_parts_on_a_line) {
      fail("more than " + std::to_string(most_key_parts_on_a_line) +
           " dots outside strings on one line; a key has at most that many parts");
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t cp = peek_code_point();
      if (trips_whitespace_test(cp) || unicode_line_break(cp)) {
        fail(named(cp) + " outside a string or comment");
      }
    }
  }

  bool more(size_t n = 0) const { return at_ + n < text_.size(); }
  char ahead(size_t n) const { return more(n) ? text_[at_ + n] : '\0'; }

  // The character starting here if it is of two or three bytes, the lengths of every one tested
  // for; else 0. Bytes that are no UTF-8 are toml++'s to refuse.
  char32_t peek_code_point() const {
    auto byte = [&](size_t n) { return static_cast<unsigned char>(ahead(n)); };
    auto continues = [&](size_t n) { return (byte(n) & 0xC0) == 0x80; };
    unsigned char b = byte(0);
    if (b < 0x80) return b;
    if (b >= 0xC2 && b < 0xE0 && continues(1))
      return char32_t(((b & 0x1F) << 6) | (byte(1) & 0x3F));
    if (b >= 0xE0 && b < 0xF0 && continues(1) && continues(2)) {
      return char32_t(((b & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    }
    return 0;
  }

  // One byte on, counting lines and characters (a UTF-8 continuation byte is no character).
  void advance() {
    char c = text_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
      dots_ = 0;
      line_bytes_ = 0;
      line_start_ = true;
      return;
    }
    if (line_bytes_++ == longest_line_bytes) {
      fail("a line longer than " + std::to_string(longest_line_bytes / 1024) + " KiB");
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column_;
  }

  bool push(char c) {
    if (depth_ == deepest_nesting) {
      fail("more than " + std::to_string(deepest_nesting) + " arrays and tables inside each other");
      return false;
    }
    open_[depth_++] = c;
    return true;
  }

  void skip_to_line_end() {
    while (more() && text_[at_] != '\n' && fault_.what.empty()) advance();
  }

  void skip_blanks() {
    while (more() && (text_[at_] == ' ' || text_[at_] == '\t')) advance();
  }

  void open(char c) {
    bool header = c == '[' && line_start_ && depth_ == 0;
    in_value_ = c == '[' && !header;
    line_start_ = false;
    if (!push(c)) return;
    advance();
    if (!header) return;
    // toml++ parses a header's name without looking at its first character.
    size_t before = at_;
    skip_blanks();
    if (ahead(0) == '[') {
      if (at_ != before) return;  // "[ [" is toml++'s own fault to find
      if (!push('[')) return;
      advance();
      skip_blanks();
    }
    char first = ahead(0);
    if (more() && !bare_key_character(first) && first != '"' && first != '\'' && first != ']') {
      fail("a table's name begins with a letter, digit, '_', '-' or a quote, not " +
           named(decode_utf8(text_.substr(at_, 4)).front()));
    }
  }

  // From its opening quote to past its closing one; a string left open ends with the line, or
  // the text, where toml++ refuses it.
  void string(char quote) {
    string_body(quote);
    line_start_ = false;
  }

  void string_body(char quote) {
    bool multi_line = ahead(1) == quote && ahead(2) == quote;
    for (int i = 0; i < (multi_line ? 3 : 1); ++i) advance();
    while (more() && fault_.what.empty()) {
      char c = text_[at_];
      if (c == quote && (!multi_line || (ahead(1) == quote && ahead(2) == quote))) {
        // Up to two more quotes belong to a multi-line string's text.
        for (int i = 0; i < (multi_line ? 3 : 1); ++i) advance();
        for (int i = 0; multi_line && i < 2 && ahead(0) == quote; ++i) advance();
        return;
      }
      if (c == '\n' && !multi_line) return;
      if (c == '\\' && quote == '"') {
        advance();
        if (multi_line && escape_in_multi_line()) continue;
        if (more() && text_[at_] != '\n') advance();
        continue;
      }
      advance();
    }
  }

  // After a backslash in a multi-line basic string toml++ asks whether the next character is white
  // space (a line-ending backslash), and after one whether each that follows still is.
  // True when it was a line-ending backslash, and the white space after it is passed.
  bool escape_in_multi_line() {
    if (!more()) return false;
    char c = text_[at_];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      if (trips_whitespace_test(peek_code_point())) {
        fail(named(peek_code_point()) + " after a backslash");
      }
      return false;
    }
    while (more() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      advance();
    }
    if (more() && trips_whitespace_test(peek_code_point())) {
      fail(named(peek_code_point()) + " first after a line-ending backslash");
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  size_t line_ = 1;
  size_t column_ = 1;
  size_t line_bytes_ = 0;
  size_t dots_ = 0;
  size_t depth_ = 0;
  char open_[deepest_nesting] = {};  // '[' or '{', each still open, the innermost last
  bool line_start_ = true;
  bool in_value_ = false;   // after '=' or in an array, where a bare token runs to its end
  bool separator_ = false;  // whether previous_, if '=', ended a key
  char previous_ = '\n';    // the last character outside strings and comments
  TextFault fault_;
};

}  // namespace

bool check_toml_text(std::string_view text, TextFault& fault) {
  return Scanner(text).check(fault);
}

}  // namespace content
