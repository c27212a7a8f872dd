// The whole program on the virtual PC, from power-on to exit, one fresh process per run.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/intro/end_text.h"
#include "core/palette/palette.h"
#include "core/runtime/sequence.h"
#include "core/scroller/scroller.h"
#include "core/starfield/starfield.h"
#include "hosts/headless/run.h"
#include "tests/helpers/isolated.h"

namespace {

struct Outcome {
  int exit_code;
  uint32_t frames;  // Esc tests made
  uint32_t fade_passes;
  uint32_t pictures;
  uint32_t console_length;
  char console[2048];
  uint16_t keystrokes_left[16];
  uint16_t keystroke_count;
  std::size_t most_arena_used;
  bool palette_black;
};

Outcome run_intro_once(const headless::Script& script) {
  return *in_fresh_process<Outcome>([&](Outcome& o) {
    headless::Observers observers;
    observers.console = [&](std::string_view bytes) {
      std::memcpy(o.console + o.console_length, bytes.data(), bytes.size());
      o.console_length += static_cast<uint32_t>(bytes.size());
    };
    observers.picture = [&](vpc::Moment, uint32_t number) {
      o.pictures = number;
      o.most_arena_used = std::max(o.most_arena_used, sequence_arena_used());
    };
    o.exit_code = headless::run(script, observers);
    o.frames = vpc::machine.esc_tests;
    o.fade_passes = vpc::machine.dac_writes;
    o.keystroke_count = vpc::keystrokes_waiting();
    for (uint16_t i = 0; i < o.keystroke_count; ++i) {
      vpc::Keystroke k = vpc::keystroke_waiting(i);
      o.keystrokes_left[i] = static_cast<uint16_t>(k.scan_code << 8 | k.ascii);
    }
    o.palette_black = true;
    for (uint8_t component : palette_buffer) o.palette_black &= component == 0;
  });
}

TEST(IntroRun, StartsFromTheProgramsOwnData) {
  struct Start {
    uint16_t count, seed_x, seed_y, position, steps;
    bool table_free, buffer_zero;
  };
  Start s = *in_fresh_process<Start>([](Start& s) {
    s = {star_count, seed_index_x, seed_index_y, scroll_position, column_steps_left, true, true};
    for (const Star& star : star_table) s.table_free &= star.depth == 0 && star.screen_offset == 0;
    for (uint8_t b : palette_buffer) s.buffer_zero &= b == 0;
  });
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.seed_x, 250);
  EXPECT_EQ(s.seed_y, 125);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.steps, 0);
  EXPECT_TRUE(s.table_free);
  EXPECT_TRUE(s.buffer_zero);
}

TEST(IntroRun, EndsWithTheFadeTheEndTextAndCodeZero) {
  Outcome o = run_intro_once({30, {}});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.frames, 30u);
  EXPECT_EQ(o.fade_passes, 64u);
  EXPECT_EQ(o.pictures, 94u);
  EXPECT_TRUE(o.palette_black) << "the fade leaves the palette copy black";
  EXPECT_EQ(std::string(o.console, o.console_length), std::string(end_text.bytes, 1284));
  EXPECT_EQ(o.keystroke_count, 0) << "the Esc was the one keystroke, and read_key took it";
  EXPECT_GT(o.most_arena_used, 0u);
  EXPECT_LE(o.most_arena_used, sequence_arena_size() / 2) << "keep room for bigger frames";
}

// What the Esc test sees is the controller's last byte; every keystroke piles up in the BIOS
// buffer meanwhile, and read_key takes only the oldest.
struct KeyRun {
  const char* name;
  headless::Script script;
  uint32_t frames;
  std::vector<uint16_t> left;  // keystrokes left at exit, oldest first
};

void PrintTo(const KeyRun& k, std::ostream* os) { *os << k.name; }

class IntroKeys : public testing::TestWithParam<KeyRun> {};

TEST_P(IntroKeys, EscTestAndKeyboardBuffer) {
  const KeyRun& k = GetParam();
  Outcome o = run_intro_once(k.script);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.frames, k.frames);
  EXPECT_EQ(o.fade_passes, 64u);
  EXPECT_EQ(std::vector<uint16_t>(o.keystrokes_left, o.keystrokes_left + o.keystroke_count),
            k.left);
}

constexpr uint16_t esc = 0x011B, a = 0x1E61, b = 0x3062;

std::vector<headless::ScriptedByte> many_a_presses(uint32_t frame, int presses) {
  std::vector<headless::ScriptedByte> keys;
  for (int i = 0; i < presses; ++i) keys.insert(keys.end(), {{frame, 0x1E}, {frame, 0x9E}});
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntroKeys,
    testing::Values(
        KeyRun{"esc_in_the_first_frame", {1, {}}, 1, {}},
        // Held down before the start: seen at the end of frame 1. The scripted Esc of frame 40
        // then comes during the fade, waits in the keyboard and stays for the next program.
        KeyRun{"esc_held_at_start", {40, {{0, 0x01}}}, 1, {esc}},
        KeyRun{"esc_released_in_the_same_frame", {20, {{5, 0x01}, {5, 0x81}}}, 20, {esc}},
        KeyRun{"esc_followed_by_another_key", {20, {{5, 0x01}, {5, 0x1E}, {5, 0x9E}}}, 20,
               {a, esc}},
        KeyRun{"esc_seen_while_still_the_last_byte", {20, {{5, 0x01}, {6, 0x81}}}, 5, {esc}},
        KeyRun{"other_keys_pile_up", {12, {{3, 0x1E}, {3, 0x9E}, {4, 0x30}, {4, 0xB0}}}, 12,
               {b, esc}},
        KeyRun{"full_buffer", {12, many_a_presses(3, 20)}, 12,
               std::vector<uint16_t>(14, a)}),  // 15 stored, Esc dropped, the oldest taken
    [](const testing::TestParamInfo<KeyRun>& info) { return info.param.name; });

}  // namespace
