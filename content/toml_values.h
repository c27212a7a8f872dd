#pragma once

// Values taken out of a parsed content file, each of the kind its key needs, with the first fault
// kept as the one line the reader refuses the file with ("intro.toml:3:15: name: an integer, not a
// string"). For the reader's own use: it is the one file that parses TOML.

#include <string>
#include <string_view>

// Header-only and without exceptions: errors come back as data, like everything else here.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace content {

// A value's kind as a message names it: "a table", "an integer".
inline std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date and time";
    default:
      return "nothing";
  }
}

class TomlValues {
 public:
  explicit TomlValues(const std::string& path) : path_(path) {}

  // Keeps the message; false, for the caller to return.
  bool fail(const toml::source_region& at, const std::string& what) {
    error_ = where(at) + what;
    return false;
  }

  // "intro.toml:3:15: ", or the file's name alone where the parser knows no position.
  std::string where(const toml::source_region& at) const {
    if (at.begin.line == 0) return path_ + ": ";
    return path_ + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column) +
           ": ";
  }

  const std::string& error() const { return error_; }

 protected:
  const std::string& content_path() const { return path_; }

  // The string, or null with the fault kept.
  const std::string* string_value(const toml::node& node, const std::string& key) {
    const toml::value<std::string>* s = node.as_string();
    if (!s) {
      fail(node.source(), key + ": " + std::string(type_name(node)) + ", not a string");
      return nullptr;
    }
    return &s->get();
  }

  // The table, or null with the fault kept.
  const toml::table* table(const toml::node& node, const std::string& key) {
    const toml::table* t = node.as_table();
    if (!t) fail(node.source(), key + ": " + std::string(type_name(node)) + ", not a table");
    return t;
  }

 private:
  const std::string& path_;
  std::string error_;
};

}  // namespace content
