#include "hosts/terminal/keys.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/intro/intro.h"
#include "vpc/virtual_pc.h"

namespace {

using terminal::InputEvent;
using terminal::Key;

TEST(KeyForAscii, UsLayout) {
  struct Case {
    uint8_t byte;
    Key key;
  };
  for (Case c : {Case{'a', {0x1E}},
                 {'A', {0x1E, false, true}},
                 {'z', {0x2C}},
                 {'1', {0x02}},
                 {'!', {0x02, false, true}},
                 {'0', {0x0B}},
                 {')', {0x0B, false, true}},
                 {' ', {0x39}},
                 {'~', {0x29, false, true}},
                 {'/', {0x35}},
                 {'?', {0x35, false, true}},
                 {'\r', {0x1C}},
                 {'\n', {0x1C}},
                 {'\t', {0x0F}},
                 {0x7F, {0x0E}},
                 {0x08, {0x0E}},
                 {0x01, {0x1E, false, false, true}},  // Ctrl+A
                 {0x1A, {0x2C, false, false, true}},  // Ctrl+Z
                 {0x1B, {0x01}},
                 {0xC3, {}},  // a UTF-8 lead byte: no PC key
                 {0x80, {}}}) {
    EXPECT_EQ(terminal::key_for_ascii(c.byte), c.key) << int(c.byte);
  }
}

TEST(ScanCodes, MakeAndBreakWithModifiersAndPrefix) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    Key key;
    Bytes make, release;
  };
  for (const Case& c : {Case{{0x1E}, {0x1E}, {0x9E}}, Case{{0x01}, {0x01}, {0x81}},
                        Case{{0x1E, false, true}, {0x2A, 0x1E}, {0x9E, 0xAA}},
                        Case{{0x1E, false, false, true}, {0x1D, 0x1E}, {0x9E, 0x9D}},
                        Case{{0x48, true}, {0xE0, 0x48}, {0xE0, 0xC8}},
                        Case{{0x48, true, true}, {0x2A, 0xE0, 0x48}, {0xE0, 0xC8, 0xAA}}}) {
    EXPECT_EQ(terminal::make_bytes(c.key), c.make) << int(c.key.make);
    EXPECT_EQ(terminal::break_bytes(c.key), c.release) << int(c.key.make);
  }
}

struct Timed {
  std::string bytes;
  uint64_t at_ms;
};

struct ParseCase {
  const char* name;
  std::vector<Timed> input;
  uint64_t tick_at_ms;  // a tick after the input
  std::vector<InputEvent> events;
};

InputEvent key(Key k) {
  return {InputEvent::key, k};
}
InputEvent key(uint8_t make, bool extended = false, bool shift = false, bool ctrl = false) {
  return key(Key{make, extended, shift, ctrl});
}

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class Parser : public testing::TestWithParam<ParseCase> {};

TEST_P(Parser, EventsFromTimedBytes) {
  terminal::InputParser parser;
  std::vector<InputEvent> events;
  for (const Timed& t : GetParam().input) {
    for (char c : t.bytes) parser.feed(uint8_t(c), t.at_ms, events);
  }
  parser.tick(GetParam().tick_at_ms, events);
  ASSERT_EQ(events.size(), GetParam().events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, GetParam().events[i].kind) << i;
    EXPECT_EQ(events[i].pressed, GetParam().events[i].pressed)
        << i << ": make " << int(events[i].pressed.make);
  }
}

const Key esc = terminal::esc_key;

INSTANTIATE_TEST_SUITE_P(
    Cases, Parser,
    testing::Values(
        ParseCase{"lone_esc_after_the_pause", {{"\x1B", 100}}, 130, {key(esc)}},
        ParseCase{"esc_not_yet", {{"\x1B", 100}}, 129, {}},
        ParseCase{
            "esc_then_a_key_after_the_pause", {{"\x1B", 0}, {"a", 40}}, 40, {key(esc), key(0x1E)}},
        ParseCase{"alt_a_is_a", {{"\x1B", 0}, {"a", 5}}, 100, {key(0x1E)}},
        ParseCase{"two_escs", {{"\x1B\x1B", 0}}, 30, {key(esc), key(esc)}},
        ParseCase{"esc_then_up_arrow", {{"\x1B\x1B[A", 0}}, 100, {key(esc), key(0x48, true)}},
        ParseCase{"up", {{"\x1B[A", 0}}, 100, {key(0x48, true)}},
        ParseCase{
            "up_split_across_reads", {{"\x1B", 0}, {"[", 10}, {"A", 20}}, 100, {key(0x48, true)}},
        ParseCase{"application_mode_left", {{"\x1BOD", 0}}, 100, {key(0x4B, true)}},
        ParseCase{"shift_up", {{"\x1B[1;2A", 0}}, 100, {key(0x48, true, true)}},
        ParseCase{"ctrl_right", {{"\x1B[1;5C", 0}}, 100, {key(0x4D, true, false, true)}},
        ParseCase{"f1_ss3", {{"\x1BOP", 0}}, 100, {key(0x3B)}},
        ParseCase{"f1_linux_console", {{"\x1B[[A", 0}}, 100, {key(0x3B)}},
        ParseCase{"f5", {{"\x1B[15~", 0}}, 100, {key(0x3F)}},
        ParseCase{"f6", {{"\x1B[17~", 0}}, 100, {key(0x40)}},
        ParseCase{"f12", {{"\x1B[24~", 0}}, 100, {key(0x58)}},
        ParseCase{"delete", {{"\x1B[3~", 0}}, 100, {key(0x53, true)}},
        ParseCase{"page_down", {{"\x1B[6~", 0}}, 100, {key(0x51, true)}},
        ParseCase{"shift_tab", {{"\x1B[Z", 0}}, 100, {key(0x0F, false, true)}},
        ParseCase{"device_report_ignored", {{"\x1B[?1;2c", 0}}, 100, {}},
        ParseCase{"mouse_report_ignored", {{"\x1B[<0;10;5M", 0}}, 100, {}},
        ParseCase{
            "paste_marks_ignored", {{"\x1B[200~hi\x1B[201~", 0}}, 100, {key(0x23), key(0x17)}},
        ParseCase{"typing",
                  {{"Hi!", 0}},
                  100,
                  {key(0x23, false, true), key(0x17), key(0x02, false, true)}},
        ParseCase{"ctrl_c", {{"a\x03", 0}}, 100, {key(0x1E), {InputEvent::interrupt, {}}}},
        // Ctrl+Z stops the program as in any full-screen one; the PC never sees it.
        ParseCase{"ctrl_z", {{"\x1Az", 0}}, 100, {{InputEvent::suspend, {}}, key(0x2C)}},
        ParseCase{"utf8_dropped", {{"\xC3\xA9x", 0}}, 100, {key(0x2D)}},
        // A sequence left unfinished never swallows the Esc after it, nor what comes after the
        // pause.
        ParseCase{"esc_after_an_unfinished_csi", {{"\x1B[", 0}, {"\x1B", 100}}, 200, {key(esc)}},
        ParseCase{
            "esc_right_after_an_unfinished_ss3", {{"\x1BO", 0}, {"\x1B", 5}}, 100, {key(esc)}},
        ParseCase{
            "esc_esc_bracket_esc", {{"\x1B\x1B[", 0}, {"\x1B", 10}}, 60, {key(esc), key(esc)}},
        ParseCase{"unfinished_csi_dropped_after_the_pause",
                  {{"\x1B[1;", 0}, {"a", 100}},
                  200,
                  {key(0x1E)}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(Parser, DeadlineOnlyWhileAnEscWaits) {
  terminal::InputParser parser;
  std::vector<InputEvent> events;
  EXPECT_EQ(parser.deadline_ms(), 0u);
  parser.feed(0x1B, 1000, events);
  EXPECT_EQ(parser.deadline_ms(), 1000 + terminal::lone_esc_ms);
  parser.feed('[', 1001, events);
  EXPECT_EQ(parser.deadline_ms(), 0u);
}

TEST(KeyFeeder, EscHeldForSomeRetracesThenReleased) {
  terminal::KeyFeeder feeder;
  feeder.press(terminal::esc_key, 5);
  EXPECT_TRUE(feeder.take(4).empty());
  EXPECT_EQ(feeder.take(5), (std::vector<uint8_t>{0x01}));
  for (uint32_t r = 6; r < 5 + terminal::KeyFeeder::esc_hold_retraces; ++r) {
    EXPECT_TRUE(feeder.take(r).empty()) << r;
  }
  EXPECT_EQ(feeder.take(5 + terminal::KeyFeeder::esc_hold_retraces), (std::vector<uint8_t>{0x81}));
  EXPECT_TRUE(feeder.empty());
}

TEST(KeyFeeder, KeysTypedTogetherGetARetraceEach) {
  terminal::KeyFeeder feeder;
  feeder.press({0x1E}, 3);
  feeder.press({0x30}, 3);
  feeder.press({0x2E}, 3);
  EXPECT_EQ(feeder.take(3), (std::vector<uint8_t>{0x1E}));
  EXPECT_EQ(feeder.take(4), (std::vector<uint8_t>{0x9E, 0x30}));
  EXPECT_EQ(feeder.take(5), (std::vector<uint8_t>{0xB0, 0x2E}));
  EXPECT_EQ(feeder.take(6), (std::vector<uint8_t>{0xAE}));
}

TEST(KeyFeeder, ALateTakeGetsEverythingDueInOrder) {
  terminal::KeyFeeder feeder;
  feeder.press({0x1E}, 1);
  feeder.press(terminal::esc_key, 1);
  EXPECT_EQ(feeder.take(100), (std::vector<uint8_t>{0x1E, 0x9E, 0x01, 0x81}));
}

TEST(KeyFeeder, AHeldKeyFloodIsCut) {
  terminal::KeyFeeder feeder;
  for (int i = 0; i < 1000; ++i) feeder.press({0x1E}, 1);
  EXPECT_EQ(feeder.take(1u << 30).size(), 2 * terminal::KeyFeeder::max_waiting);
}

// On the virtual PC, in a child process, as the intro's data starts fresh once per process:
// keys typed during frame 10 and an Esc after them. Returns the Esc tests made, or -1.
int esc_tests_until_exit(const std::vector<Key>& typed) {
  pid_t child = fork();
  if (child == 0) {
    vpc::power_on();
    start_intro();
    terminal::KeyFeeder feeder;
    bool running = resume_sequence();
    while (running && vpc::machine.retraces < 100000) {
      vpc::retrace();
      if (vpc::machine.retraces == 10) {
        for (Key k : typed) feeder.press(k, 11);
      }
      for (uint8_t b : feeder.take(vpc::machine.retraces)) vpc::keyboard_sends(b);
      running = resume_sequence();
    }
    _exit(running || vpc::machine.exit_code != 0 ? 255 : vpc::machine.esc_tests);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

TEST(KeyFeeder, TheIntroSeesALoneEsc) {
  // Delivered with retrace 11: frame 11's Esc test ends the loop.
  EXPECT_EQ(esc_tests_until_exit({terminal::esc_key}), 11);
}

TEST(KeyFeeder, TheIntroSeesAnEscTypedRightAfterOtherKeys) {
  EXPECT_EQ(esc_tests_until_exit({{0x1E}, {0x48, true}, {0x1E, false, true}, terminal::esc_key}),
            14);
}

}  // namespace
