#include "app/options.h"

#include <gtest/gtest.h>

namespace {

app::Parsed parse(std::vector<std::string> arguments) { return app::parse_options(arguments); }

TEST(Options, HeadlessRunWithKeysAndDump) {
  app::Parsed p = parse({"--headless", "--frames", "40", "--keys", "5:01,5:81,0:1e", "--dump", "d"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->script.esc_frame, 40u);
  ASSERT_EQ(p.options->script.keys.size(), 3u);
  EXPECT_EQ(p.options->script.keys[1].frame, 5u);
  EXPECT_EQ(p.options->script.keys[1].byte, 0x81);
  EXPECT_EQ(p.options->script.keys[2].frame, 0u);
  EXPECT_EQ(p.options->script.keys[2].byte, 0x1E);
  EXPECT_EQ(*p.options->dump_directory, "d");
}

TEST(Options, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(parse({"--help"}).options->help);
  EXPECT_TRUE(parse({"-h"}).options->help);
  EXPECT_TRUE(parse({"--version"}).options->version);
}

struct Bad {
  std::vector<std::string> arguments;
  const char* mentions;
};

void PrintTo(const Bad& b, std::ostream* os) {
  for (const std::string& a : b.arguments) *os << a << ' ';
}

class BadOptions : public testing::TestWithParam<Bad> {};

TEST_P(BadOptions, AreRefusedWithAOneLineReason) {
  app::Parsed p = parse(GetParam().arguments);
  EXPECT_FALSE(p.options);
  EXPECT_NE(p.error.find(GetParam().mentions), std::string::npos) << p.error;
  EXPECT_EQ(p.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptions,
    testing::Values(Bad{{"--bogus"}, "unknown option"}, Bad{{"--headless"}, "--frames"},
                    Bad{{"--headless", "--frames"}, "--frames"},
                    Bad{{"--headless", "--frames", "0"}, "1 to"},
                    Bad{{"--headless", "--frames", "-3"}, "1 to"},
                    Bad{{"--headless", "--frames", "12x"}, "1 to"},
                    Bad{{"--headless", "--frames", "2500001"}, "1 to"},
                    Bad{{"--headless", "--frames", "99999999999999999999"}, "1 to"},
                    Bad{{"--headless", "--frames", "5", "--keys", "5:1"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys", "5:011"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys", "5-01"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys", "x:01"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys", "5:zz"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys", "5:01,"}, "FRAME:BYTE"},
                    Bad{{"--headless", "--frames", "5", "--keys"}, "--keys"},
                    Bad{{"--headless", "--frames", "5", "--dump"}, "--dump"},
                    Bad{{"--headless", "--frames", "100000", "--dump", "d"}, "at most"}));

}  // namespace
