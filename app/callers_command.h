#pragma once

// korvel-intro door and korvel-intro serve: their command lines, read and checked, then the
// callers' host.

#include <functional>
#include <string>
#include <vector>

namespace app {

// Reads a board's content file and points the intro at it; false with one line in error.
using ContentLoader = std::function<bool(const std::string& path, std::string& error)>;

// which: "door" or "serve"; arguments: those after it. Returns the exit code.
int callers_command(const std::string& which, const std::vector<std::string>& arguments,
                    const ContentLoader& load_content);

std::string door_usage_text();
std::string serve_usage_text();

}  // namespace app
