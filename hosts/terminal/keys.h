#pragma once

// From the bytes a terminal sends in raw mode to the scan codes a PC keyboard would have sent.
// A terminal sends Esc as the byte 1Bh, which also begins the sequences of cursor and function
// keys; a lone Esc is told apart by the pause after it. A terminal tells no releases, so each key
// is pressed and, a little later, released.

#include <cstdint>
#include <deque>
#include <vector>

#include "core/platform/platform.h"

namespace terminal {

// A key of the PC keyboard, set 1: its make code, whether E0h comes first, and the modifier held
// with it as the terminal told it.
struct Key {
  uint8_t make = 0;
  bool extended = false;
  bool shift = false;
  bool ctrl = false;
  bool operator==(const Key&) const = default;
};

constexpr Key esc_key{esc_make_code};

struct InputEvent {
  enum Kind : uint8_t { key, interrupt, suspend } kind = key;  // Ctrl+C, Ctrl+Z
  Key pressed;
  bool operator==(const InputEvent&) const = default;
};

// Longer than the gap between the bytes of one escape sequence, even over a network, and shorter
// than anyone can type Esc and another key.
constexpr uint32_t lone_esc_ms = 30;

class InputParser {
 public:
  void feed(uint8_t byte, uint64_t now_ms, std::vector<InputEvent>& out);
  // A pending 1Bh with nothing after it for lone_esc_ms is the Esc key.
  void tick(uint64_t now_ms, std::vector<InputEvent>& out);
  // When tick should next be called, or 0 when nothing waits.
  uint64_t deadline_ms() const { return state_ == State::escape ? escape_at_ms_ + lone_esc_ms : 0; }

 private:
  enum class State : uint8_t { ground, escape, csi, ss3, linux_function };
  void ground(uint8_t byte, std::vector<InputEvent>& out);
  void finish_csi(uint8_t final_byte, std::vector<InputEvent>& out);

  State state_ = State::ground;
  uint64_t escape_at_ms_ = 0;
  uint64_t sequence_at_ms_ = 0;  // the latest byte's time
  std::vector<uint8_t> parameters_;
};

// The key of a US PC keyboard that types this ASCII byte (with Shift or Ctrl where it takes one);
// make 0 for bytes no key types.
Key key_for_ascii(uint8_t byte);

// The bytes the keyboard sends for a press, then for the release.
std::vector<uint8_t> make_bytes(Key key);
std::vector<uint8_t> break_bytes(Key key);

// Hands keys to the PC one retrace at a time. Each press gets a retrace of its own, so that every
// make code is the keyboard's last byte at one Esc test at least, and its release follows: one
// retrace later, for Esc a few, as a person's finger would.
class KeyFeeder {
 public:
  static constexpr uint32_t esc_hold_retraces = 4;
  static constexpr std::size_t max_waiting = 64;  // beyond this a held key's repeats are dropped

  // A key typed before retrace `next_retrace`, the first at which its make may arrive.
  void press(Key key, uint32_t next_retrace);
  // The bytes for the given retrace, in order; later retraces are kept.
  std::vector<uint8_t> take(uint32_t retrace);
  bool empty() const { return waiting_.empty(); }
  void clear() { waiting_.clear(); }

 private:
  struct Timed {
    uint32_t retrace;
    std::vector<uint8_t> bytes;
  };
  std::deque<Timed> waiting_;  // sorted by retrace, in order of arrival within one
  uint32_t next_free_ = 0;
};

}  // namespace terminal
