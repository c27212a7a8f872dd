#include "app/options.h"

#include <gtest/gtest.h>

namespace {

app::Parsed parse(std::vector<std::string> arguments) {
  return app::parse_options(arguments);
}

TEST(Options, HeadlessRunWithKeysAndDump) {
  app::Parsed p =
      parse({"--headless", "--frames", "40", "--keys", "5:01,5:81,0:1e", "--dump", "d"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->script.esc_frame, 40u);
  ASSERT_EQ(p.options->script.keys.size(), 3u);
  EXPECT_EQ(p.options->script.keys[1].frame, 5u);
  EXPECT_EQ(p.options->script.keys[1].byte, 0x81);
  EXPECT_EQ(p.options->script.keys[2].frame, 0u);
  EXPECT_EQ(p.options->script.keys[2].byte, 0x1E);
  EXPECT_EQ(*p.options->dump_directory, "d");
}

TEST(Options, WindowTakesFullscreenScaleSquarePixelsAndFrames) {
  app::Parsed none = parse({});
  ASSERT_TRUE(none.options) << none.error;
  EXPECT_FALSE(none.options->headless);
  EXPECT_FALSE(none.options->window.fullscreen);
  EXPECT_FALSE(none.options->window.square_pixels);
  EXPECT_EQ(none.options->window.scale, 0u);
  EXPECT_EQ(none.options->window.esc_frame, 0u);
  app::Parsed p = parse({"--scale", "3", "--square-pixels", "--fullscreen", "--frames", "900"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_TRUE(p.options->window.fullscreen);
  EXPECT_TRUE(p.options->window.square_pixels);
  EXPECT_EQ(p.options->window.scale, 3u);
  EXPECT_EQ(p.options->window.esc_frame, 900u);
}

// GNU's --name=value means the same as --name value, for every option that takes a value.
TEST(Options, ValueAfterAnEqualsSign) {
  app::Parsed p = parse({"--headless", "--frames=40", "--keys=5:01", "--dump=d=e"});
  ASSERT_TRUE(p.options) << p.error;
  EXPECT_EQ(p.options->script.esc_frame, 40u);
  ASSERT_EQ(p.options->script.keys.size(), 1u);
  EXPECT_EQ(p.options->script.keys[0].byte, 0x01);
  EXPECT_EQ(*p.options->dump_directory, "d=e");
  app::Parsed window = parse({"--scale=3", "--frames=7"});
  ASSERT_TRUE(window.options) << window.error;
  EXPECT_EQ(window.options->window.scale, 3u);
  EXPECT_EQ(window.options->window.esc_frame, 7u);
  // Keys during the fade still reach the keyboard, up to its last frame.
  app::Parsed record = parse({"--record=x.gif", "--keys", "1000:1e"});
  ASSERT_TRUE(record.options) << record.error;
  EXPECT_EQ(*record.options->record_file, "x.gif");
}

TEST(Options, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(parse({"--help"}).options->help);
  EXPECT_TRUE(parse({"-h"}).options->help);
  EXPECT_TRUE(parse({"--version"}).options->version);
}

// --intro goes with every host; given alone it leaves the choice of host to the program, as no
// option at all does.
TEST(Options, IntroGoesWithEveryHost) {
  struct Case {
    std::vector<std::string> arguments;
    bool nothing_but_intro;
  };
  const Case cases[] = {
      {{}, true},
      {{"--intro", "b.toml"}, true},
      {{"--intro=b.toml"}, true},
      {{"--intro", "b.toml", "--scale", "2"}, false},
      {{"--term", "--intro", "b.toml"}, false},
      {{"--headless", "--frames", "3", "--intro", "b.toml"}, false},
      {{"--record", "x.gif", "--intro", "b.toml"}, false},
  };
  for (const Case& c : cases) {
    app::Parsed p = parse(c.arguments);
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->nothing_but_intro, c.nothing_but_intro)
        << testing::PrintToString(c.arguments);
    EXPECT_EQ(p.options->intro_file.has_value(), !c.arguments.empty());
  }
}

// A board's tune: the window plays it unless --mute, the terminal only with --sound. Either goes
// with a line that leaves the host to the program, whichever it then is.
TEST(Options, MuteForTheWindowSoundForTheTerminal) {
  struct Case {
    std::vector<std::string> arguments;
    bool mute, sound, term, nothing_but_intro;
  };
  const Case cases[] = {
      {{}, false, false, false, true},
      {{"--mute"}, true, false, false, true},
      {{"--mute", "--intro", "b.toml"}, true, false, false, true},
      {{"--sound", "--intro=b.toml"}, false, true, false, true},
      {{"--mute", "--scale", "2", "--frames", "9"}, true, false, false, false},
      {{"--term", "--sound"}, false, true, true, false},
      {{"--intro", "b.toml", "--sound", "--term"}, false, true, true, false},
  };
  for (const Case& c : cases) {
    app::Parsed p = parse(c.arguments);
    ASSERT_TRUE(p.options) << p.error << " " << testing::PrintToString(c.arguments);
    EXPECT_EQ(p.options->window.mute, c.mute) << testing::PrintToString(c.arguments);
    EXPECT_EQ(p.options->sound, c.sound) << testing::PrintToString(c.arguments);
    EXPECT_EQ(p.options->term, c.term) << testing::PrintToString(c.arguments);
    EXPECT_EQ(p.options->nothing_but_intro, c.nothing_but_intro)
        << testing::PrintToString(c.arguments);
  }
}

// The way to run a line asks for, and the frame in which its Esc comes (0: the user's).
enum class Way { window, headless, term, record, help_or_version };

struct Accepted {
  std::vector<std::string> arguments;
  Way way;
  uint32_t esc_frame;
};

void PrintTo(const Accepted& a, std::ostream* os) {
  *os << testing::PrintToString(a.arguments);
}

class AcceptedModes : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedModes, RunTheWayTheyAskWithTheirEsc) {
  app::Parsed p = parse(GetParam().arguments);
  ASSERT_TRUE(p.options) << p.error;
  const app::Options& o = *p.options;
  const Way way = o.help || o.version ? Way::help_or_version
                  : o.record_file     ? Way::record
                  : o.term            ? Way::term
                  : o.headless        ? Way::headless
                                      : Way::window;
  EXPECT_EQ(way, GetParam().way);
  if (way == Way::record) {
    EXPECT_TRUE(o.headless) << "a recording runs headless";
  }
  if (way == Way::window) {
    EXPECT_EQ(o.window.esc_frame, GetParam().esc_frame);
  } else if (way != Way::help_or_version) {
    EXPECT_EQ(o.script.esc_frame, GetParam().esc_frame);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedModes,
    testing::Values(
        Accepted{{}, Way::window, 0}, Accepted{{"--frames", "900"}, Way::window, 900},
        Accepted{{"--fullscreen", "--square-pixels", "--scale", "10"}, Way::window, 0},
        Accepted{{"--headless", "--frames", "3"}, Way::headless, 3},
        // A key in the fade's last frame still reaches the keyboard.
        Accepted{{"--headless", "--frames", "10", "--keys", "74:1e"}, Way::headless, 10},
        Accepted{{"--headless", "--frames", "99935", "--dump", "d"}, Way::headless, 99935},
        // The recording counts its pass once the intro, faithful or a board's, is read.
        Accepted{{"--record", "x.gif"}, Way::record, 0},
        Accepted{
            {"--record", "x.mkv", "--headless", "--frames", "5", "--scale", "3", "--keys", "69:1e"},
            Way::record,
            5},
        Accepted{{"--term"}, Way::term, 0}, Accepted{{"--term", "--intro", "b.toml"}, Way::term, 0},
        // Asked for help, no rule of a way to run applies.
        Accepted{{"--help", "--dump", "d", "--keys", "5:01"}, Way::help_or_version, 0},
        Accepted{{"--headless", "--version"}, Way::help_or_version, 0}));

struct Bad {
  std::vector<std::string> arguments;
  const char* mentions;
};

void PrintTo(const Bad& b, std::ostream* os) {
  for (const std::string& a : b.arguments) *os << testing::PrintToString(a) << ' ';
}

class BadOptions : public testing::TestWithParam<Bad> {};

TEST_P(BadOptions, AreRefusedWithAOneLineReason) {
  app::Parsed p = parse(GetParam().arguments);
  EXPECT_FALSE(p.options);
  EXPECT_NE(p.error.find(GetParam().mentions), std::string::npos) << p.error;
  EXPECT_EQ(p.error.find('\n'), std::string::npos);
  // Nothing that a terminal would act on: arguments are echoed with such bytes escaped.
  for (char c : p.error) {
    EXPECT_FALSE((c >= 0 && c < 0x20) || c == 0x7F) << "byte " << int(c) << " in " << p.error;
  }
}

// Lines CLI11 cannot take apart, and values refused on their own, whatever the way to run.
INSTANTIATE_TEST_SUITE_P(
    Values, BadOptions,
    testing::Values(
        Bad{{"--bogus"}, "unknown option"}, Bad{{"--headless", "--frames"}, "--frames"},
        Bad{{"--headless", "--frames", "0"}, "1 to"}, Bad{{"--frames", "0"}, "1 to"},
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
        Bad{{"--headless", "--frames", "5", "--dump"}, "--dump"}, Bad{{"--scale"}, "--scale"},
        Bad{{"--scale", "0"}, "1 to 10"}, Bad{{"--scale", "11"}, "1 to 10"},
        Bad{{"--scale", "2x"}, "1 to 10"}, Bad{{"--scale", "-1"}, "1 to 10"},
        // Given twice, flag or value, either spelling: which one counts is no guess.
        Bad{{"--headless", "--frames", "3", "--frames", "4"}, "--frames is given more"},
        Bad{{"--headless", "--frames=3", "--frames", "3"}, "--frames is given more"},
        Bad{{"--headless", "--headless", "--frames", "3"}, "--headless is given more"},
        Bad{{"-h", "--help"}, "--help is given more"},
        Bad{{"--headless=yes", "--frames", "3"}, "--headless takes no value"},
        Bad{{"--headless", "--frames="}, "--frames needs a number"}, Bad{{"--frames=x"}, "not 'x'"},
        Bad{{"--headless", "--frames", "3", "--intro"}, "--intro needs a content file"},
        Bad{{"--headless", "--frames", "3", "--intro="}, "--intro needs a content file"},
        Bad{{"--intro", "a.toml", "--intro", "b.toml"}, "--intro is given more"},
        // Bytes a terminal acts on, and newlines, come back escaped.
        Bad{{"\x1b]0;x\a"}, "'\\e]0;x\\x07'"}, Bad{{"--headless", "--frames", "1\n2"}, "'1\\n2'"},
        Bad{{"--headless", "--frames", "\xc2\x9b\xff"}, "'\\xc2\\x9b\\xff'"},
        Bad{{"--headless", "--frames", "5", "--keys", "\t:01"}, "'\\t:01'"},
        Bad{{"--headless", "--frames", "\xc3\xa9\x7f"}, "'\xc3\xa9\\x7f'"}));

// Good values that the way to run asked for does not take.
INSTANTIATE_TEST_SUITE_P(
    ModeRules, BadOptions,
    testing::Values(
        Bad{{"--headless"}, "--frames"},
        Bad{{"--headless", "--frames", "100000", "--dump", "d"},
            "--dump takes at most 99935 frames"},
        Bad{{"--dump", "d"}, "--dump needs --headless: the window writes no frames"},
        Bad{{"--keys", "5:01"}, "--keys needs --headless"},
        Bad{{"--headless", "--frames", "5", "--scale", "2"}, "--scale is for the window"},
        Bad{{"--fullscreen", "--headless", "--frames", "5"}, "--fullscreen is for"},
        Bad{{"--headless", "--square-pixels", "--frames", "5"}, "--square-pixels"},
        // A key after the fade's last frame would never reach the keyboard.
        Bad{{"--headless", "--keys", "75:1e", "--frames", "10"},
            "'75:1e' is for frame 75, after the run's end: Esc in frame 10"},
        Bad{{"--headless", "--frames", "10", "--keys", "5:01,75:1e"}, "last frame 74"},
        Bad{{"--record", "x.gif", "--frames", "936", "--keys", "1001:1e"}, "Esc in frame 936"},
        Bad{{"--record", "x.gif", "--term"}, "--record runs headless: no --term"},
        Bad{{"--term", "--record", "x.gif"}, "--record runs headless: no --term"},
        Bad{{"--record", "x.gif", "--dump", "d"}, "--record runs headless"},
        Bad{{"--term", "--frames", "3", "--intro", "b.toml"}, "no other options but --intro"},
        // Sound where there is none to make or to mute, or both asked for.
        Bad{{"--mute", "--sound"}, "--mute and --sound ask for opposite things"},
        Bad{{"--term", "--sound", "--mute"}, "--mute and --sound ask for opposite"},
        Bad{{"--term", "--mute"}, "--term is silent unless --sound: no --mute"},
        Bad{{"--headless", "--frames", "5", "--mute"}, "--mute is for the window and the terminal"},
        Bad{{"--sound", "--headless", "--frames", "5"}, "--headless makes no sound"},
        Bad{{"--record", "x.mkv", "--mute"},
            "--mute and --sound are for the window and the "
            "terminal, not --record"},
        Bad{{"--sound", "--record", "x.wav"}, "not --record"},
        Bad{{"--sound", "--scale", "2"}, "--sound is for --term"},
        Bad{{"--frames", "10", "--sound"}, "the window plays a board's tune unless --mute"},
        Bad{{"--term", "--sound", "--sound"}, "--sound is given more than once"},
        Bad{{"--mute=no"}, "--mute takes no value"}));

}  // namespace
