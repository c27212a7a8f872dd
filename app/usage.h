#pragma once

// What korvel-intro --help and --version print.

#include <string>

namespace app {

std::string usage_text();
std::string version_text();

}  // namespace app
