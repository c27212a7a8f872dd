// DOOR32.SYS as boards write it, and the listening address of serve.

#include <gtest/gtest.h>

#include <string>

#include "hosts/callers/callers.h"
#include "hosts/callers/dropfile.h"

namespace callers {
namespace {

// Table-driven checks of what a caller's setup may contain: parse_door32_sys on text,
// read_door32_sys on paths, and parse_listen_address on the address argument. Each parser returns
// whether it accepted the input and fills its output parameters. The drop file functions also
// explain a refusal in error, which the tests match by a fragment, so the rest of the wording is
// free to change.
TEST(DropFile, ReadsTheCommTypeAndHandleAndRefusesWhatItCannotUse) {
  struct Case {
    std::string text;
    bool ok;
    int comm_type;
    int handle;
    std::string said;  // part of the refusal
  };
  const std::string rest =
      "38400\r\nSynchronet 3.19\r\n1\r\nSysop Name\r\nsysop\r\n90\r\n60\r\n1\r\n1\r\n";
  for (const Case& c : {
           // Accepted input may end its lines in CRLF or bare LF, have blanks around a number, and
           // stop after the second line. The handle's upper limit is tested from both sides, 65535
           // taken and 65536 refused, and a twenty-digit number must be refused rather than wrap
           // into range.
           Case{"2\r\n5\r\n" + rest, true, 2, 5, ""},
           Case{"0\n0\n", true, 0, 0, ""},
           Case{" 2 \r\n 17\t\r\n", true, 2, 17, ""},
           Case{"2\n65535\n", true, 2, 65535, ""},
           Case{"1\r\n3\r\n" + rest, false, 0, 0, "serial"},
           Case{"3\r\n5\r\n", false, 0, 0, "line 1"},
           Case{"-1\r\n5\r\n", false, 0, 0, "line 1"},
           Case{"telnet\r\n5\r\n", false, 0, 0, "line 1"},
           Case{"", false, 0, 0, "line 1"},
           Case{"2\r\n", false, 0, 0, "line 2"},
           Case{"2\r\n\r\n", false, 0, 0, "line 2"},
           Case{"2\r\n5x\r\n", false, 0, 0, "line 2"},
           Case{"2\r\n65536\r\n", false, 0, 0, "line 2"},
           Case{"2\r\n99999999999999999999\r\n", false, 0, 0, "line 2"},
       }) {
    DropFile drop;
    std::string error;
    const bool ok = parse_door32_sys("DOOR32.SYS", c.text, drop, error);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(drop.comm_type, c.comm_type) << c.text;
      EXPECT_EQ(drop.handle, c.handle) << c.text;
    } else {
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
      // The message has to stay on one line even when the refused text itself contains line
      // breaks.
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(DropFile, RefusesWhatIsNoDropFile) {
  DropFile drop;
  std::string error;
  EXPECT_FALSE(read_door32_sys("/nonexistent/DOOR32.SYS", drop, error));
  EXPECT_NE(error.find("cannot read the drop file"), std::string::npos) << error;
  EXPECT_FALSE(read_door32_sys("/dev/null", drop, error));  // a device: never read
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  const std::string big = testing::TempDir() + "/big.sys";
  {
    FILE* file = std::fopen(big.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The first two lines would parse on their own, so only the size can cause the refusal: 6
    // bytes here plus 1000 times 9 of padding make 9006.
    std::fputs("2\r\n5\r\n", file);
    for (int i = 0; i < 1000; ++i) std::fputs("padding\r\n", file);
    // Closing flushes the buffered text, so the read below sees the full size.
    std::fclose(file);
  }
  EXPECT_FALSE(read_door32_sys(big, drop, error));
  EXPECT_NE(error.find("larger than a DOOR32.SYS"), std::string::npos) << error;
}

TEST(ListenAddress, TakesAddressAndPortForms) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    uint16_t port;
  };
  // A bare number is a port with an empty host, and brackets around an IPv6 address are stripped.
  // Without them "::1:23" is refused, since its last colon could belong to the address.
  for (const Case& c : {
           Case{"127.0.0.1:2323", true, "127.0.0.1", 2323},
           Case{":2323", true, "", 2323},
           Case{"2323", true, "", 2323},
           Case{"[::1]:23", true, "::1", 23},
           Case{"localhost:0", true, "localhost", 0},
           Case{"0.0.0.0:65535", true, "0.0.0.0", 65535},
           Case{"::1:23", false, "", 0},
           Case{"127.0.0.1:", false, "", 0},
           Case{"127.0.0.1:65536", false, "", 0},
           Case{"127.0.0.1:23x", false, "", 0},
           Case{"127.0.0.1:-1", false, "", 0},
           Case{"", false, "", 0},
       }) {
    // Neither starting value is expected by an accepted case, so a match proves the parser wrote
    // both outputs; ":2323" must empty the host, not leave it alone.
    std::string host = "unchanged";
    uint16_t port = 1;
    EXPECT_EQ(parse_listen_address(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace callers
