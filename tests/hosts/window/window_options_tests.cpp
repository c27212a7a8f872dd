/*
 * Checks how app::parse_options turns a list of arguments into window settings or a refusal. Two
 * tests parse accepted lines and read the settings back; a table of bad lines runs through one
 * parameterised body, which expects no options and a one-line error containing a given fragment.
 */
#include <gtest/gtest.h>

#include "app/options.h"

namespace {

app::Parsed parse(std::vector<std::string> arguments) {
  return app::parse_options(arguments);
}

TEST(WindowOptions, NoArgumentsIsTheWindowAtItsDefaults) {
  app::Parsed p = parse({});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_FALSE(p.options->headless);
  EXPECT_FALSE(p.options->window.fullscreen);
  EXPECT_FALSE(p.options->window.square_pixels);
  // Zero means no scale was given: the table below expects --scale 0 to be refused.
  EXPECT_EQ(p.options->window.scale, 0u);
  EXPECT_EQ(p.options->window.esc_frame, 0u);
}

TEST(WindowOptions, TakeFullscreenScaleSquarePixelsAndFrames) {
  app::Parsed p = parse({"--scale", "3", "--square-pixels", "--fullscreen", "--frames", "900"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_TRUE(p.options->window.fullscreen);
  EXPECT_TRUE(p.options->window.square_pixels);
  EXPECT_EQ(p.options->window.scale, 3u);
  // Without --headless, the --frames number arrives as esc_frame.
  EXPECT_EQ(p.options->window.esc_frame, 900u);
}

struct Bad {
  std::vector<std::string> arguments;
  const char* mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it must share Bad's namespace; failures
// then show the command line.
void PrintTo(const Bad& b, std::ostream* os) {
  for (const std::string& a : b.arguments) *os << a << ' ';
}

class BadWindowOptions : public testing::TestWithParam<Bad> {};

TEST_P(BadWindowOptions, AreRefusedWithAOneLineReason) {
  app::Parsed p = parse(GetParam().arguments);
  EXPECT_FALSE(p.options);
  EXPECT_NE(p.error.find(GetParam().mentions), std::string::npos) << p.error;
  EXPECT_EQ(p.error.find('\n'), std::string::npos);
}

// 0 and 11 sit just outside the range 1 to 10. The window options stand both before and after
// --headless, so refusal must not depend on order.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWindowOptions,
    testing::Values(Bad{{"--scale"}, "--scale"}, Bad{{"--scale", "0"}, "1 to 10"},
                    Bad{{"--scale", "11"}, "1 to 10"}, Bad{{"--scale", "2x"}, "1 to 10"},
                    Bad{{"--scale", "-1"}, "1 to 10"}, Bad{{"--frames", "0"}, "1 to"},
                    Bad{{"--keys", "5:01"}, "--keys needs --headless"},
                    Bad{{"--dump", "d"}, "--dump needs --headless"},
                    Bad{{"--headless", "--frames", "5", "--scale", "2"},
                        "--scale is for the window"},
                    Bad{{"--fullscreen", "--headless", "--frames", "5"}, "--fullscreen is for"},
                    Bad{{"--headless", "--square-pixels", "--frames", "5"}, "--square-pixels"}));

}  // namespace
