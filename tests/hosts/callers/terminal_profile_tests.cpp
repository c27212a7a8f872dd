#include "hosts/callers/terminal_profile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "hosts/callers/telnet_link.h"

namespace callers {
namespace {

TEST(TerminalProfile, RenderingsByName) {
  for (Rendering r :
       {Rendering::automatic, Rendering::sixel, Rendering::truecolor, Rendering::ansi}) {
    Rendering named = Rendering::ansi;
    ASSERT_TRUE(rendering_named(rendering_name(r), named));
    EXPECT_EQ(named, r);
  }
  Rendering unchanged = Rendering::sixel;
  EXPECT_FALSE(rendering_named("ANSI", unchanged));
  EXPECT_FALSE(rendering_named("", unchanged));
  EXPECT_EQ(unchanged, Rendering::sixel);
}

enum Answer { none, plain_da, sixel_da, cterm_da };

struct Case {
  Rendering asked;
  const char* type;
  Answer answer;
  int columns, rows;
  Rendering rendering;
  Dialect dialect;
  int want_columns, want_rows;
};

constexpr Dialect utf8_24{Charset::utf8, ColourForm::sgr_24bit, true};
constexpr Dialect utf8_16{Charset::utf8, ColourForm::ansi16, true};
constexpr Dialect cterm_24{Charset::cp437, ColourForm::cterm_24bit, true};
constexpr Dialect cterm_16{Charset::cp437, ColourForm::ansi16, true};
constexpr Dialect bbs_16{Charset::cp437, ColourForm::ansi16, true};
constexpr Dialect plain_16{Charset::cp437, ColourForm::ansi16, false};
constexpr Dialect plain_24{Charset::cp437, ColourForm::sgr_24bit, false};

class Profiles : public testing::TestWithParam<Case> {};

TEST_P(Profiles, FollowWhatTheTerminalSaid) {
  const Case& c = GetParam();
  TerminalReport report;
  report.terminal_type = c.type;
  report.answered_attributes = c.answer != none;
  report.sixel = c.answer == sixel_da;
  report.cterm = c.answer == cterm_da;
  report.columns = c.columns;
  report.rows = c.rows;
  const Profile p = profile_for(c.asked, report);
  EXPECT_EQ(p.rendering, c.rendering);
  EXPECT_EQ(p.dialect.charset, c.dialect.charset);
  EXPECT_EQ(p.dialect.colours, c.dialect.colours);
  EXPECT_EQ(p.dialect.ice, c.dialect.ice);
  EXPECT_EQ(p.columns, c.want_columns);
  EXPECT_EQ(p.rows, c.want_rows);
}

constexpr Rendering a = Rendering::automatic, sixel = Rendering::sixel,
                    truecolor = Rendering::truecolor, ansi = Rendering::ansi;

INSTANTIATE_TEST_SUITE_P(
    Terminals, Profiles,
    testing::Values(
        // Nothing said at all: ansi, code page 437, no iCE, 80 x 25.
        Case{a, "", none, 0, 0, ansi, plain_16, 80, 25},
        Case{a, "ansi", plain_da, 80, 25, ansi, plain_16, 80, 25},
        Case{a, "xterm-256color", plain_da, 120, 40, truecolor, utf8_24, 120, 40},
        Case{a, "xterm", sixel_da, 80, 24, sixel, utf8_24, 80, 24},
        Case{a, "tmux-256color", none, 200, 60, truecolor, utf8_24, 200, 60},
        Case{a, "xterm-kitty", none, 0, 0, truecolor, utf8_24, 80, 25},
        Case{a, "foot-direct", sixel_da, 0, 0, sixel, utf8_24, 80, 25},
        Case{a, "alacritty", none, 0, 0, truecolor, utf8_24, 80, 25},
        Case{a, "rxvt-unicode", none, 0, 0, truecolor, utf8_24, 80, 25},
        Case{a, "st-256color", none, 0, 0, truecolor, utf8_24, 80, 25},
        Case{a, "screen-256color", none, 0, 0, truecolor, utf8_24, 80, 25},
        Case{a, "putty", none, 0, 0, truecolor, utf8_24, 80, 25},
        // GNU screen has no 24-bit colour; neither has the Linux console. UTF-8 all the same.
        Case{a, "screen", plain_da, 0, 0, ansi, utf8_16, 80, 25},
        Case{a, "linux", none, 0, 0, ansi, utf8_16, 80, 25},
        Case{a, "syncterm", none, 80, 25, truecolor, cterm_24, 80, 25},
        Case{a, "ansi-bbs", cterm_da, 80, 25, truecolor, cterm_24, 80, 25},
        Case{a, "", cterm_da, 0, 0, truecolor, cterm_24, 80, 25},
        Case{a, "syncterm", sixel_da, 80, 25, sixel, cterm_24, 80, 25},
        Case{a, "netrunner", none, 80, 25, ansi, bbs_16, 80, 25},
        Case{a, "magiterm", none, 80, 25, ansi, bbs_16, 80, 25},
        Case{a, "vt100", plain_da, 0, 0, ansi, plain_16, 80, 25},
        // Sixel on a terminal without 24-bit colours: its text in sixteen.
        Case{a, "ansi", sixel_da, 0, 0, sixel, plain_16, 80, 25},
        // Asked for: honoured, whatever the terminal said.
        Case{ansi, "xterm-256color", sixel_da, 0, 0, ansi, utf8_16, 80, 25},
        Case{ansi, "syncterm", none, 0, 0, ansi, cterm_16, 80, 25},
        Case{truecolor, "ansi", none, 0, 0, truecolor, plain_24, 80, 25},
        Case{truecolor, "netrunner", none, 0, 0, truecolor,
             Dialect{Charset::cp437, ColourForm::sgr_24bit, true}, 80, 25},
        Case{truecolor, "syncterm", none, 0, 0, truecolor, cterm_24, 80, 25},
        Case{sixel, "", none, 0, 0, sixel, plain_16, 80, 25},
        Case{sixel, "xterm", none, 0, 0, sixel, utf8_24, 80, 25},
        // Sizes: clamped as telnet's are, 80 x 25 with a side missing.
        Case{a, "", none, 65535, 65535, ansi, plain_16, max_columns, max_rows},
        Case{a, "", none, 1, 1, ansi, plain_16, min_columns, min_rows},
        Case{a, "", none, 132, 0, ansi, plain_16, 80, 25}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::to_string(info.index) + "_";
      for (char c : std::string(info.param.type)) name += std::isalnum(c) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace callers
