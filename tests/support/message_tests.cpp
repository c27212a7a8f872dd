#include "support/message.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

// Whatever a path or an argument holds, a message stays one line and no byte of it reaches the
// terminal as a command; text people write in any language stays as it is.
TEST(Shown, ControlBytesEscapedAndUtf8Kept) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
      {"\x1b]0;retitled\x07", "\\e]0;retitled\\x07"},
      {"Malmö ♥ 東京", "Malmö ♥ 東京"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},  // C1 CSI, as a terminal may read it
      {"\xff\xfe cut \xe2\x82", "\\xff\\xfe cut \\xe2\\x82"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate is no character
      {std::string("nul\0byte", 8), "nul\\x00byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace support
