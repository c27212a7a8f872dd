#include "vpc/virtual_pc.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/platform/platform.h"

namespace {

std::array<int, 3> dac_entry(int i) {
  return {vpc::machine.dac[i * 3], vpc::machine.dac[i * 3 + 1], vpc::machine.dac[i * 3 + 2]};
}

TEST(VirtualPcVideo, GraphicsModeClearsTheScreenAndLoadsTheDefaultPalette) {
  vpc::power_on();
  for (uint8_t& byte : vpc::machine.graphics_memory) byte = 0x55;
  set_graphics_mode();
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(vpc::machine.graphics_memory[i], 0);
  struct Entry {
    int index;
    std::array<int, 3> rgb;
  };
  for (Entry e : {Entry{0, {0, 0, 0}}, {1, {0, 0, 42}},    {6, {42, 21, 0}},  {7, {42, 42, 42}},
                  {8, {21, 21, 21}},   {15, {63, 63, 63}}, {16, {0, 0, 0}},   {23, {24, 24, 24}},
                  {31, {63, 63, 63}},  {32, {0, 0, 63}},   {36, {63, 0, 63}}, {40, {63, 0, 0}},
                  {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}}, {55, {0, 16, 63}},
                  {56, {31, 31, 63}},  {80, {45, 45, 63}}, {104, {0, 0, 28}}, {176, {0, 0, 16}},
                  {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}}}) {
    EXPECT_EQ(dac_entry(e.index), e.rgb) << "entry " << e.index;
  }
}

TEST(VirtualPcVideo, PaletteBlockReplacesOnlyItsEntries) {
  vpc::power_on();
  set_graphics_mode();
  const uint8_t triples[] = {1, 2, 3, 4, 5, 6};
  load_palette_block(10, 2, triples);
  EXPECT_EQ(dac_entry(9), (std::array<int, 3>{21, 21, 63}));
  EXPECT_EQ(dac_entry(10), (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(dac_entry(11), (std::array<int, 3>{4, 5, 6}));
  EXPECT_EQ(dac_entry(12), (std::array<int, 3>{63, 21, 21}));
}

class VirtualPcText : public testing::Test {
 protected:
  void SetUp() override {
    vpc::power_on();
    set_text_mode();
  }
  static std::string row(int r) {
    std::string s;
    for (const vpc::TextCell& cell : vpc::machine.text[r]) s += static_cast<char>(cell.character);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(VirtualPcText, TeletypeWrapsAfterColumn80AndScrollsPastRow25) {
  std::string eighty_one = std::string(80, 'x') + "y$";
  print_text(eighty_one.c_str());
  EXPECT_EQ(row(0), std::string(80, 'x'));
  EXPECT_EQ(row(1), "y");
  EXPECT_EQ(vpc::machine.cursor_row, 1);
  EXPECT_EQ(vpc::machine.cursor_column, 1);

  std::string lines;
  for (int i = 0; i < 25; ++i) lines += "\r\nline " + std::to_string(i);
  lines += "$";
  print_text(lines.c_str());
  EXPECT_EQ(row(24), "line 24");
  EXPECT_EQ(row(0), "line 0") << "two rows scrolled off the top";
  EXPECT_EQ(vpc::machine.cursor_row, 24);
}

// Which rows hold what was printed: through the last row a character went to, following it up
// as the screen scrolls, never counting the row a wrap or a line feed only moved the cursor to.
TEST_F(VirtualPcText, PrintedRowsEndWithTheLastRowACharacterWentTo) {
  EXPECT_EQ(vpc::machine.printed_rows, 0);
  print_text("\r\n\r\n$");
  EXPECT_EQ(vpc::machine.printed_rows, 0);
  print_text((std::string(80, 'x') + "\r\n$").c_str());
  EXPECT_EQ(vpc::machine.printed_rows, 3) << "the wrap reached row 3, no character did";
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line\r\n";
  print_text((lines + "$").c_str());
  EXPECT_EQ(vpc::machine.printed_rows, 24) << "the last line's row, scrolled up once by its LF";
  set_text_mode();
  EXPECT_EQ(vpc::machine.printed_rows, 0);
}

TEST_F(VirtualPcText, PrintStopsAtTheDollarAndEchoesToTheConsole) {
  std::string console;
  vpc::Hooks hooks;
  hooks.context = &console;
  hooks.console = [](void* c, const char* bytes, uint32_t n) {
    static_cast<std::string*>(c)->append(bytes, n);
  };
  vpc::power_on(hooks);
  set_text_mode();
  print_text("ab\rc$not this");
  EXPECT_EQ(console, "ab\rc");
  EXPECT_EQ(row(0), "cb");
  set_text_mode();
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(vpc::machine.cursor_column, 0);
}

struct KeyCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t last_byte;
  std::vector<uint16_t> keystrokes;  // scan << 8 | ascii, oldest first
};

void PrintTo(const KeyCase& k, std::ostream* os) {
  *os << k.name;
}

class VirtualPcKeyboard : public testing::TestWithParam<KeyCase> {};

TEST_P(VirtualPcKeyboard, BiosBufferTakesMakeCodesOnly) {
  const KeyCase& c = GetParam();
  vpc::power_on();
  for (uint8_t byte : c.bytes) vpc::keyboard_sends(byte);
  EXPECT_EQ(read_scan_code(), c.last_byte);
  std::vector<uint16_t> left;
  while (vpc::keystrokes_waiting() > 0) left.push_back(read_key());
  EXPECT_EQ(left, c.keystrokes);
}

std::vector<uint8_t> twenty_a_presses() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20; ++i) bytes.insert(bytes.end(), {0x1E, 0x9E});
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualPcKeyboard,
    testing::Values(
        KeyCase{"esc_press_release", {0x01, 0x81}, 0x81, {0x011B}},
        KeyCase{"letters_and_enter", {0x1E, 0x9E, 0x30, 0x1C}, 0x1C, {0x1E61, 0x3062, 0x1C0D}},
        KeyCase{"shift_makes_no_keystroke", {0x2A, 0x1E, 0x9E, 0xAA}, 0xAA, {0x1E61}},
        KeyCase{"function_key_has_ascii_0", {0x3B, 0xBB}, 0xBB, {0x3B00}},
        KeyCase{"extended_arrow", {0xE0, 0x48, 0xE0, 0xC8}, 0xC8, {0x4800}},
        KeyCase{"full_buffer_drops_the_newest", twenty_a_presses(), 0x9E,
                std::vector<uint16_t>(15, 0x1E61)}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(VirtualPcInterrupts, KeysWaitWhileDisabledAndArriveInOrder) {
  vpc::power_on();
  disable_interrupts();
  for (uint8_t byte : {0x1E, 0x9E, 0x01}) vpc::keyboard_sends(byte);
  EXPECT_EQ(vpc::keystrokes_waiting(), 0);
  EXPECT_EQ(read_scan_code(), 0);
  enable_interrupts();
  EXPECT_EQ(vpc::keystrokes_waiting(), 2);
  EXPECT_EQ(read_scan_code(), 0x01);
  EXPECT_EQ(read_key(), 0x1E61);
  EXPECT_EQ(read_key(), 0x011B);
}

// How every host shows a DAC component on an eight-bit screen.
TEST(VirtualPcDac, SixBitsWidenToEightByRepeatingTheTopBits) {
  struct Case {
    uint8_t six, eight;
  };
  for (Case c : {Case{0, 0},
                 {1, 4},
                 {2, 8},
                 {16, 65},
                 {21, 85},
                 {32, 130},
                 {42, 170},
                 {48, 195},
                 {52, 211},
                 {62, 251},
                 {63, 255},
                 {64 + 5, 20},
                 {0xFF, 255}}) {
    EXPECT_EQ(vpc::widen_six_bits(c.six), c.eight) << int(c.six);
  }
  for (int v = 1; v < 64; ++v) {
    int step = vpc::widen_six_bits(v) - vpc::widen_six_bits(v - 1);
    EXPECT_TRUE(step == 4 || step == 5) << v;
  }
}

}  // namespace
