/*
 * Turns a key going down or coming up into the bytes a PC keyboard sends for it. press_bytes and
 * release_bytes first pick out Print Screen and Pause, whose fixed bytes are written out here;
 * other keys are looked up by set1_of, and bytes_of makes none, one or two bytes of the result.
 * Both directions share that one table and differ only in the bit they hand to bytes_of. Nothing
 * is remembered between calls, so which keys are down is for the caller to track.
 */
#include "hosts/window/scan_codes.h"

namespace window {
namespace {

constexpr uint8_t extended = 0xE0;
// Every make code in the table is below 80h, so setting this bit never collides with one: A is 1Eh
// down and 9Eh up.
constexpr uint8_t break_bit = 0x80;

struct Set1 {
  bool extended;
  uint8_t make;  // 0: no such key
};

Set1 set1_of(SDL_Scancode key) {
  // Letters in SDL's order A to Z.
  static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // The codes follow the rows of the keyboard, not the alphabet, so they need a table: S is 18
  // past A and gives letters[18], 1Fh.
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return {false, letters[key - SDL_SCANCODE_A]};
  // 1 to 9, then 0: 02h to 0Bh, the top row in the same order.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {
    return {false, static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1))};
  }
  // F10 is 9 past F1 and gives 44h. F11 and F12 do not carry on from there, so they have cases of
  // their own below.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    return {false, static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1))};
  }
  // clang-format off: one key a line reads as the table it is
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return {false, 0x01};
    case SDL_SCANCODE_MINUS:
      return {false, 0x0C};
    case SDL_SCANCODE_EQUALS:
      return {false, 0x0D};
    case SDL_SCANCODE_BACKSPACE:
      return {false, 0x0E};
    case SDL_SCANCODE_TAB:
      return {false, 0x0F};
    case SDL_SCANCODE_LEFTBRACKET:
      return {false, 0x1A};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {false, 0x1B};
    case SDL_SCANCODE_RETURN:
      return {false, 0x1C};
    case SDL_SCANCODE_LCTRL:
      return {false, 0x1D};
    case SDL_SCANCODE_SEMICOLON:
      return {false, 0x27};
    case SDL_SCANCODE_APOSTROPHE:
      return {false, 0x28};
    case SDL_SCANCODE_GRAVE:
      return {false, 0x29};
    case SDL_SCANCODE_LSHIFT:
      return {false, 0x2A};
    case SDL_SCANCODE_BACKSLASH:
      return {false, 0x2B};
    case SDL_SCANCODE_NONUSHASH:
      return {false, 0x2B};  // the same key position on ISO boards
    case SDL_SCANCODE_COMMA:
      return {false, 0x33};
    case SDL_SCANCODE_PERIOD:
      return {false, 0x34};
    case SDL_SCANCODE_SLASH:
      return {false, 0x35};
    case SDL_SCANCODE_RSHIFT:
      return {false, 0x36};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {false, 0x37};
    case SDL_SCANCODE_LALT:
      return {false, 0x38};
    case SDL_SCANCODE_SPACE:
      return {false, 0x39};
    case SDL_SCANCODE_CAPSLOCK:
      return {false, 0x3A};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {false, 0x45};
    case SDL_SCANCODE_SCROLLLOCK:
      return {false, 0x46};
    case SDL_SCANCODE_KP_7:
      return {false, 0x47};
    case SDL_SCANCODE_KP_8:
      return {false, 0x48};
    case SDL_SCANCODE_KP_9:
      return {false, 0x49};
    case SDL_SCANCODE_KP_MINUS:
      return {false, 0x4A};
    case SDL_SCANCODE_KP_4:
      return {false, 0x4B};
    case SDL_SCANCODE_KP_5:
      return {false, 0x4C};
    case SDL_SCANCODE_KP_6:
      return {false, 0x4D};
    case SDL_SCANCODE_KP_PLUS:
      return {false, 0x4E};
    case SDL_SCANCODE_KP_1:
      return {false, 0x4F};
    case SDL_SCANCODE_KP_2:
      return {false, 0x50};
    case SDL_SCANCODE_KP_3:
      return {false, 0x51};
    case SDL_SCANCODE_KP_0:
      return {false, 0x52};
    case SDL_SCANCODE_KP_PERIOD:
      return {false, 0x53};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {false, 0x56};
    case SDL_SCANCODE_F11:
      return {false, 0x57};
    case SDL_SCANCODE_F12:
      return {false, 0x58};
    // The keys an enhanced keyboard added, which send E0h first.
    case SDL_SCANCODE_KP_ENTER:
      return {true, 0x1C};
    case SDL_SCANCODE_RCTRL:
      return {true, 0x1D};
    case SDL_SCANCODE_KP_DIVIDE:
      return {true, 0x35};
    case SDL_SCANCODE_RALT:
      return {true, 0x38};
    // From here to Delete the codes are those of the keypad keys above, and only the prefix tells
    // them apart: Home is E0h 47h, keypad 7 is 47h alone.
    case SDL_SCANCODE_HOME:
      return {true, 0x47};
    case SDL_SCANCODE_UP:
      return {true, 0x48};
    case SDL_SCANCODE_PAGEUP:
      return {true, 0x49};
    case SDL_SCANCODE_LEFT:
      return {true, 0x4B};
    case SDL_SCANCODE_RIGHT:
      return {true, 0x4D};
    case SDL_SCANCODE_END:
      return {true, 0x4F};
    case SDL_SCANCODE_DOWN:
      return {true, 0x50};
    case SDL_SCANCODE_PAGEDOWN:
      return {true, 0x51};
    case SDL_SCANCODE_INSERT:
      return {true, 0x52};
    case SDL_SCANCODE_DELETE:
      return {true, 0x53};
    case SDL_SCANCODE_LGUI:
      return {true, 0x5B};
    case SDL_SCANCODE_RGUI:
      return {true, 0x5C};
    case SDL_SCANCODE_APPLICATION:
      return {true, 0x5D};
    default:
      // A make code of 0 becomes an empty KeyBytes in bytes_of, so an unlisted key sends nothing.
      return {false, 0};
  }
  // clang-format on
}

// The bit goes on the make code and not on the prefix: Up is E0h 48h when pressed with bit 0, E0h
// C8h when released with break_bit.
KeyBytes bytes_of(Set1 key, uint8_t bit) {
  KeyBytes out;
  if (key.make == 0) return out;
  if (key.extended) out.bytes[out.count++] = extended;
  out.bytes[out.count++] = static_cast<uint8_t>(key.make | bit);
  return out;
}

// n is deduced from the braced list at the call. It may be at most 6, the room in KeyBytes, which
// Pause fills exactly.
template <int n>
KeyBytes sequence(const uint8_t (&bytes)[n]) {
  KeyBytes out;
  for (uint8_t b : bytes) out.bytes[out.count++] = b;
  return out;
}

}  // namespace

// Both special keys must be caught before the table, which has no entry for them and would give no
// bytes.
KeyBytes press_bytes(SDL_Scancode key) {
  // Print Screen is an E0-prefixed 37h behind a faked left Shift; Pause is a Ctrl+NumLock made
  // and broken at once, under E1h.
  if (key == SDL_SCANCODE_PRINTSCREEN) return sequence({0xE0, 0x2A, 0xE0, 0x37});
  if (key == SDL_SCANCODE_PAUSE) return sequence({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  return bytes_of(set1_of(key), 0);
}

KeyBytes release_bytes(SDL_Scancode key) {
  // The press undone in reverse order, each code with its break bit: 37h becomes B7h, then the
  // faked Shift's 2Ah becomes AAh.
  if (key == SDL_SCANCODE_PRINTSCREEN) return sequence({0xE0, 0xB7, 0xE0, 0xAA});
  if (key == SDL_SCANCODE_PAUSE) return {};
  return bytes_of(set1_of(key), break_bit);
}

}  // namespace window
