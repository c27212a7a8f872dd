/*
 * Turns terminal bytes into keys, and keys into scan codes timed by retrace. InputParser is a
 * state machine: plain bytes go through key_for_ascii, while a CSI sequence gathers parameters
 * until its final byte picks a key from a table. KeyFeeder queues a key's make and break bytes by
 * retrace, and take hands over those that are due. feed and tick need the same millisecond clock,
 * and tick has to be called at the deadline, since a lone Esc is otherwise reported only when the
 * next byte comes.
 */
#include "hosts/terminal/keys.h"

#include <algorithm>

namespace terminal {
namespace {

struct AsciiKey {
  uint8_t make;
  char plain, shifted;
};

// The US layout's printing keys.
constexpr AsciiKey printing_keys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// ESC [ or ESC O and a final byte: cursor keys, Home, End, F1 to F4, Shift+Tab.
struct FinalKey {
  char final_byte;
  Key key;
};
constexpr FinalKey final_keys[] = {
    {'A', {0x48, true}},
    {'B', {0x50, true}},
    {'C', {0x4D, true}},
    {'D', {0x4B, true}},
    {'H', {0x47, true}},
    {'F', {0x4F, true}},
    {'Z', {0x0F, false, true}},
    {'P', {0x3B}},
    {'Q', {0x3C}},
    {'R', {0x3D}},
    {'S', {0x3E}},
};

// ESC [ number ~: the editing keys and the function keys, numbered as VT220s did.
struct NumberedKey {
  unsigned number;
  Key key;
};
// Home and End stand here twice, as some terminals send 1 and 4 for them and others 7 and 8.
constexpr NumberedKey numbered_keys[] = {
    {1, {0x47, true}}, {2, {0x52, true}}, {3, {0x53, true}}, {4, {0x4F, true}}, {5, {0x49, true}},
    {6, {0x51, true}}, {7, {0x47, true}}, {8, {0x4F, true}}, {11, {0x3B}},      {12, {0x3C}},
    {13, {0x3D}},      {14, {0x3E}},      {15, {0x3F}},      {17, {0x40}},      {18, {0x41}},
    {19, {0x42}},      {20, {0x43}},      {21, {0x44}},      {23, {0x57}},      {24, {0x58}},
};

constexpr uint8_t left_shift = 0x2A;
constexpr uint8_t left_ctrl = 0x1D;
constexpr uint8_t release = 0x80;
constexpr uint8_t extended_prefix = 0xE0;

// The xterm modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl.
Key with_modifiers(Key key, unsigned modifier) {
  // 0 is a missing parameter and 1 means no modifier, so both leave the key as the table has it. A
  // modifier of 6 gives 6 - 1 = 5, which is Shift and Ctrl; the Alt bit is ignored.
  if (modifier > 1) {
    key.shift = key.shift || ((modifier - 1) & 1);
    key.ctrl = key.ctrl || ((modifier - 1) & 4);
  }
  return key;
}

}  // namespace

Key key_for_ascii(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return {0x39, false, false, true};  // Ctrl+Space
    case 0x08:
    case 0x7F:
      return {0x0E};  // Backspace, whichever of the two the terminal sends
    case 0x09:
      return {0x0F};
    case 0x0A:
    case 0x0D:
      return {0x1C};
    case 0x1B:
      return esc_key;
    case 0x1C:
      return {0x2B, false, false, true};
    case 0x1D:
      return {0x1B, false, false, true};
    case 0x1E:
      // The control codes of '^' and '_', which a US keyboard types with Shift, so Shift is held
      // as well as Ctrl.
      return {0x07, false, true, true};
    case 0x1F:
      return {0x0C, false, true, true};
    default:
      break;
  }
  // 01h becomes 'a' and so key 1Eh with Ctrl. Backspace, Tab and Enter were taken above, so
  // Ctrl+H, Ctrl+I, Ctrl+J and Ctrl+M cannot be told from them.
  if (byte >= 0x01 && byte <= 0x1A) {
    Key letter = key_for_ascii(static_cast<uint8_t>('a' + byte - 1));
    letter.ctrl = true;
    return letter;
  }
  for (const AsciiKey& k : printing_keys) {
    if (k.plain == static_cast<char>(byte)) return {k.make};
    if (k.shifted == static_cast<char>(byte)) return {k.make, false, true};
  }
  return {};
}

std::vector<uint8_t> make_bytes(Key key) {
  std::vector<uint8_t> bytes;
  if (key.ctrl) bytes.push_back(left_ctrl);
  if (key.shift) bytes.push_back(left_shift);
  if (key.extended) bytes.push_back(extended_prefix);
  bytes.push_back(key.make);
  return bytes;
}

// Undoes make_bytes in reverse, so that the modifiers are still down when the key goes up:
// Shift+Tab is 2A 0F, then 8F AA.
std::vector<uint8_t> break_bytes(Key key) {
  std::vector<uint8_t> bytes;
  if (key.extended) bytes.push_back(extended_prefix);
  bytes.push_back(key.make | release);
  if (key.shift) bytes.push_back(left_shift | release);
  if (key.ctrl) bytes.push_back(left_ctrl | release);
  return bytes;
}

void InputParser::ground(uint8_t byte, std::vector<InputEvent>& out) {
  if (byte == 0x1B) {
    state_ = State::escape;
    return;
  }
  // Caught before the lookup, which would give them as ordinary keys with Ctrl.
  if (byte == 0x03 || byte == 0x1A) {
    out.push_back({byte == 0x03 ? InputEvent::interrupt : InputEvent::suspend, {}});
    return;
  }
  Key key = key_for_ascii(byte);
  // Make 0 is no key: the bytes of a UTF-8 character beyond ASCII, all 80h or more, add nothing.
  if (key.make) out.push_back({InputEvent::key, key});
}

void InputParser::feed(uint8_t byte, uint64_t now_ms, std::vector<InputEvent>& out) {
  // A sequence still unfinished after the pause that ends a lone Esc never will be: dropped, and
  // this byte read afresh. An Esc inside one starts anew, so it is never swallowed.
  const bool in_sequence =
      state_ == State::csi || state_ == State::ss3 || state_ == State::linux_function;
  if (in_sequence && (byte == 0x1B || now_ms >= sequence_at_ms_ + lone_esc_ms)) {
    state_ = State::ground;
  }
  // Set after the test above, which needs the previous byte's time. The limit thus runs from byte
  // to byte, not over the whole sequence.
  sequence_at_ms_ = now_ms;
  switch (state_) {
    case State::ground:
      ground(byte, out);
      if (state_ == State::escape) escape_at_ms_ = now_ms;
      return;
    case State::escape:
      if (now_ms >= escape_at_ms_ + lone_esc_ms || byte == 0x1B) {
        out.push_back({InputEvent::key, esc_key});
        state_ = State::ground;
        // The state is ground by now, so this goes one level deep: a second 1Bh starts a pause of
        // its own, and a late '[' is typed as a character.
        feed(byte, now_ms, out);
      } else if (byte == '[') {
        state_ = State::csi;
        parameters_.clear();
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else {
        state_ = State::ground;  // Alt with a key: the key alone, as the PC has no Meta
        ground(byte, out);
      }
      return;
    case State::csi:
      if (byte == '[' && parameters_.empty()) {
        state_ = State::linux_function;
      } else if (byte >= 0x20 && byte <= 0x3F && parameters_.size() < 16) {
        parameters_.push_back(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        finish_csi(byte, out);
      } else {
        // A 17th parameter byte ends up here too, which bounds parameters_.
        state_ = State::ground;  // not a sequence this program knows: dropped
      }
      return;
    case State::ss3:
      state_ = State::ground;
      finish_csi(byte, out);
      return;
    case State::linux_function:
      state_ = State::ground;
      // The Linux console's F1 to F5: 'C' gives 3Bh + 2 = 3Dh, F3.
      if (byte >= 'A' && byte <= 'E')
        out.push_back({InputEvent::key, {uint8_t(0x3B + byte - 'A')}});
      return;
  }
}

// Ends only a lone Esc. A longer sequence left unfinished waits for the next feed, which drops it.
void InputParser::tick(uint64_t now_ms, std::vector<InputEvent>& out) {
  if (state_ == State::escape && now_ms >= escape_at_ms_ + lone_esc_ms) {
    out.push_back({InputEvent::key, esc_key});
    state_ = State::ground;
  }
}

void InputParser::finish_csi(uint8_t final_byte, std::vector<InputEvent>& out) {
  // Parameters: numbers separated by ';', the first names the key for '~', the second holds the
  // modifiers.
  unsigned numbers[2] = {0, 0};
  int which = 0;
  for (uint8_t p : parameters_) {
    if (p == ';') {
      // Stops before a third number would index past the array; the two already read still count.
      if (++which > 1) break;
    } else if (p >= '0' && p <= '9') {
      // The cap keeps a long run of digits from overflowing, and is above every number in the
      // table.
      numbers[which] = std::min(numbers[which] * 10 + (p - '0'), 1000u);
    } else {
      return;  // private and intermediate bytes: reports, not keys
    }
  }
  const Key* key = nullptr;
  if (final_byte == '~') {
    for (const NumberedKey& k : numbered_keys) {
      if (k.number == numbers[0]) key = &k.key;
    }
  } else {
    for (const FinalKey& k : final_keys) {
      if (k.final_byte == final_byte) key = &k.key;
    }
  }
  if (!key) return;
  out.push_back({InputEvent::key, with_modifiers(*key, numbers[1])});
}

void KeyFeeder::press(Key key, uint32_t next_retrace) {
  // A key takes two entries, hence the factor. Make and break are dropped together, so no key is
  // left held down.
  if (waiting_.size() >= 2 * max_waiting) return;
  // Two keys pressed with next_retrace 10 get their makes at 10 and 11. The first one's break,
  // also at 11, was queued earlier and so goes out before the second make.
  uint32_t at = std::max(next_retrace, next_free_);
  next_free_ = at + 1;
  auto insert = [&](uint32_t retrace, std::vector<uint8_t> bytes) {
    // Esc's break lies 4 retraces on, possibly behind the bytes of keys pressed later, so
    // appending would break the order. Going in before the first later entry keeps arrival order
    // within a retrace.
    auto later = std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const Timed& t) { return t.retrace > retrace; });
    waiting_.insert(later, Timed{retrace, std::move(bytes)});
  };
  insert(at, make_bytes(key));
  insert(at + (key == esc_key ? esc_hold_retraces : 1), break_bytes(key));
}

std::vector<uint8_t> KeyFeeder::take(uint32_t retrace) {
  std::vector<uint8_t> bytes;
  // Entries of retraces that were passed over go out too, so none gets stuck at the front.
  while (!waiting_.empty() && waiting_.front().retrace <= retrace) {
    bytes.insert(bytes.end(), waiting_.front().bytes.begin(), waiting_.front().bytes.end());
    waiting_.pop_front();
  }
  return bytes;
}

}  // namespace terminal
