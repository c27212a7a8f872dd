/*
 * Checks the translation of SDL scancodes into the bytes a PC keyboard sends, from three sides. A
 * table compares the press and release bytes of chosen keys with known values. A sweep over the
 * whole scancode range then checks the pattern that ties a release to its press, and that keys
 * stay distinct. Last, the bytes go through the virtual PC's keyboard, and the character that
 * comes out is compared with the one on a US layout.
 */
#include "hosts/window/scan_codes.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "vpc/virtual_pc.h"

namespace {

using window::KeyBytes;
using Bytes = std::vector<uint8_t>;

// Copies only the bytes in use, so whatever lies past count cannot upset a comparison, and a count
// of 0 gives an empty vector. As it is a copy, the result outlives the temporary KeyBytes that
// callers pass in.
Bytes bytes(const KeyBytes& k) {
  return Bytes(k.bytes, k.bytes + k.count);
}

struct Case {
  SDL_Scancode key;
  Bytes press;
  Bytes release;
};

// Names the key in GoogleTest's output. It is found through the namespace of Case, so the two
// belong together.
void PrintTo(const Case& c, std::ostream* os) {
  *os << SDL_GetScancodeName(c.key);
}

class PcKeyboard : public testing::TestWithParam<Case> {};

// What an IBM enhanced keyboard sends in scan-code set 1, from its technical reference.
TEST_P(PcKeyboard, SendsItsSet1Bytes) {
  EXPECT_EQ(bytes(window::press_bytes(GetParam().key)), GetParam().press);
  EXPECT_EQ(bytes(window::release_bytes(GetParam().key)), GetParam().release);
}

// A release is the make code with the top bit set: A is 1Eh down and 9Eh up. Print Screen sends
// two prefixed codes and releases them in the opposite order, 37h's break before 2Ah's. Pause
// sends its make and break codes together on the press, so its release is empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, PcKeyboard,
    testing::Values(
        Case{SDL_SCANCODE_ESCAPE, {0x01}, {0x81}}, Case{SDL_SCANCODE_1, {0x02}, {0x82}},
        Case{SDL_SCANCODE_0, {0x0B}, {0x8B}}, Case{SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
        Case{SDL_SCANCODE_Q, {0x10}, {0x90}}, Case{SDL_SCANCODE_A, {0x1E}, {0x9E}},
        Case{SDL_SCANCODE_Z, {0x2C}, {0xAC}}, Case{SDL_SCANCODE_M, {0x32}, {0xB2}},
        Case{SDL_SCANCODE_RETURN, {0x1C}, {0x9C}}, Case{SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        Case{SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}}, Case{SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        Case{SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}}, Case{SDL_SCANCODE_LALT, {0x38}, {0xB8}},
        Case{SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}}, Case{SDL_SCANCODE_F1, {0x3B}, {0xBB}},
        Case{SDL_SCANCODE_F10, {0x44}, {0xC4}}, Case{SDL_SCANCODE_F11, {0x57}, {0xD7}},
        Case{SDL_SCANCODE_F12, {0x58}, {0xD8}}, Case{SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
        Case{SDL_SCANCODE_SCROLLLOCK, {0x46}, {0xC6}}, Case{SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
        Case{SDL_SCANCODE_KP_0, {0x52}, {0xD2}}, Case{SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
        Case{SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
        Case{SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
        // The enhanced keyboard's own keys come after E0h, press and release alike.
        Case{SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        Case{SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        Case{SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        Case{SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
        Case{SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        Case{SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        Case{SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        Case{SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        Case{SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
        Case{SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        Case{SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        Case{SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
        Case{SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
        Case{SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        Case{SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
        Case{SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}, {0xE0, 0xDD}},
        Case{SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        Case{SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        // Keys no PC keyboard had send nothing.
        Case{SDL_SCANCODE_VOLUMEUP, {}, {}}, Case{SDL_SCANCODE_F13, {}, {}}));

// Every key but Print Screen and Pause: a make code below 80h, perhaps after E0h, and its break
// code the same with 80h added; no two keys alike but the two names of the key left of Enter.
TEST(PcKeyboard, BreaksMirrorMakesAndNoTwoKeysCollide) {
  // Press bytes to the first scancode that gave them, for finding collisions.
  std::map<Bytes, SDL_Scancode> seen;
  int mapped = 0;
  // Runs over every number in SDL's range, including those with no key behind them, which have to
  // come out empty.
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    auto key = static_cast<SDL_Scancode>(i);
    // These two send longer sequences that do not follow the pattern below; the table above covers
    // them.
    if (key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
    Bytes press = bytes(window::press_bytes(key));
    Bytes release = bytes(window::release_bytes(key));
    // A key that sends nothing when pressed must send nothing when released, or the PC would see a
    // break code without its make.
    if (press.empty()) {
      EXPECT_TRUE(release.empty()) << SDL_GetScancodeName(key);
      continue;
    }
    // Counted before the collision check, so two scancodes that share their bytes count as two.
    ++mapped;
    ASSERT_LE(press.size(), 2u) << SDL_GetScancodeName(key);
    if (press.size() == 2) {
      EXPECT_EQ(press[0], 0xE0) << SDL_GetScancodeName(key);
    }
    EXPECT_LT(press.back(), 0x80) << SDL_GetScancodeName(key);
    // Only the last byte changes and the E0h prefix stays: E0 48 becomes E0 C8. Since the make
    // code is below 80h, setting the bit is the same as adding 80h.
    Bytes mirrored = press;
    mirrored.back() |= 0x80;
    EXPECT_EQ(release, mirrored) << SDL_GetScancodeName(key);
    // On a duplicate, emplace leaves the map alone and returns the entry already there, so
    // at->second is the earlier key. The exception can therefore name its keys in one order: SDL
    // numbers the backslash before the non-US hash, and the loop counts upwards.
    auto [at, fresh] = seen.emplace(press, key);
    bool same_key = (at->second == SDL_SCANCODE_BACKSLASH && key == SDL_SCANCODE_NONUSHASH);
    EXPECT_TRUE(fresh || same_key)
        << SDL_GetScancodeName(key) << " and " << SDL_GetScancodeName(at->second);
  }
  EXPECT_EQ(mapped, 104);  // a 104-key board less Print Screen and Pause, plus the ISO keys
}

struct Typed {
  SDL_Scancode key;
  // 0 for a key that types no character, such as an arrow or a function key.
  uint8_t ascii;
};

void PrintTo(const Typed& t, std::ostream* os) {
  *os << SDL_GetScancodeName(t.key);
}

class TypedOnThePc : public testing::TestWithParam<Typed> {};

// Through the virtual PC's BIOS: what a US keyboard types, unshifted.
TEST_P(TypedOnThePc, BecomesItsKeystroke) {
  // Starts the machine afresh for each case, as the count of exactly one keystroke below needs an
  // empty buffer.
  vpc::power_on();
  for (uint8_t b : bytes(window::press_bytes(GetParam().key))) vpc::keyboard_sends(b);
  // The release goes in as well, so the count also shows that a break code adds no keystroke, and
  // that a prefixed key such as keypad Enter makes one, not two.
  for (uint8_t b : bytes(window::release_bytes(GetParam().key))) vpc::keyboard_sends(b);
  // Fatal, because the next line reads the first waiting keystroke.
  ASSERT_EQ(vpc::keystrokes_waiting(), 1u);
  EXPECT_EQ(vpc::keystroke_waiting(0).ascii, GetParam().ascii);
}

std::vector<Typed> typed_keys() {
  std::vector<Typed> keys;
  // SDL numbers the letters consecutively from A to Z, so an offset from A finds each.
  for (int i = 0; i < 26; ++i) {
    keys.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), static_cast<uint8_t>('a' + i)});
  }
  // The digits run from 1 to 9 and then 0, in SDL's numbering as on the keyboard, so the string is
  // in that order and not from 0.
  const char digits[] = "1234567890";
  for (int i = 0; i < 10; ++i) {
    keys.push_back(
        {static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), static_cast<uint8_t>(digits[i])});
  }
  keys.insert(keys.end(), {{SDL_SCANCODE_MINUS, '-'},
                           {SDL_SCANCODE_EQUALS, '='},
                           {SDL_SCANCODE_LEFTBRACKET, '['},
                           {SDL_SCANCODE_RIGHTBRACKET, ']'},
                           {SDL_SCANCODE_SEMICOLON, ';'},
                           {SDL_SCANCODE_APOSTROPHE, '\''},
                           {SDL_SCANCODE_GRAVE, '`'},
                           {SDL_SCANCODE_BACKSLASH, '\\'},
                           {SDL_SCANCODE_COMMA, ','},
                           {SDL_SCANCODE_PERIOD, '.'},
                           {SDL_SCANCODE_SLASH, '/'},
                           {SDL_SCANCODE_SPACE, ' '},
                           {SDL_SCANCODE_RETURN, 0x0D},
                           {SDL_SCANCODE_TAB, 0x09},
                           {SDL_SCANCODE_BACKSPACE, 0x08},
                           {SDL_SCANCODE_ESCAPE, 0x1B},
                           {SDL_SCANCODE_KP_ENTER, 0x0D},
                           {SDL_SCANCODE_KP_DIVIDE, '/'},
                           {SDL_SCANCODE_KP_MULTIPLY, '*'},
                           {SDL_SCANCODE_KP_MINUS, '-'},
                           {SDL_SCANCODE_KP_PLUS, '+'},
                           {SDL_SCANCODE_UP, 0},
                           {SDL_SCANCODE_F1, 0}});
  return keys;
}

INSTANTIATE_TEST_SUITE_P(UsLayout, TypedOnThePc, testing::ValuesIn(typed_keys()));

}  // namespace
