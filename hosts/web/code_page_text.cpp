// Writes the 256 characters code page 437 shows, in UTF-8, into the file named, for the page's
// script to show the end screen's character codes with: the one table the native hosts use.

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/exit_code.h"
#include "support/message.h"
#include "support/text_screen.h"
#include "support/utf8.h"

int main(int argc, char** argv) {
  if (argc != 2)
    return support::fail("usage: korvel_web_code_page OUTPUT", support::exit_bad_usage);
  std::string text;
  for (unsigned code = 0; code < 256; ++code) {
    support::append_utf8(support::code_page_437(static_cast<uint8_t>(code)), text);
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return support::fail(support::cannot("create", argv[1], errno), support::exit_failed);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    return support::fail(support::cannot("write", argv[1], errno), support::exit_failed);
  }
  return support::exit_ran;
}
