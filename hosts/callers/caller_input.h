#pragma once

// What a caller's terminal sends once telnet is taken out: keys, and the answers to the queries
// this program sends (device attributes, cursor position reports), told apart. A lone 1Bh is the
// Esc key only if nothing follows it for terminal::lone_esc_ms; every other sequence is a key
// that is not Esc, or an answer (private reports this program never asks for give nothing).
// Untrusted bytes: a sequence longer than max_sequence bytes is dropped whole, parameters are
// clamped, nothing grows; each byte gives at most one event.

#include <cstdint>
#include <vector>

namespace callers {

constexpr std::size_t max_sequence = 64;

struct CallerEvent {
  enum Kind : uint8_t {
    esc,                // the Esc key
    key,                // any other key
    device_attributes,  // CSI ? Ps ; ... c: the terminal's primary device attributes
    cterm_attributes,   // CSI = Ps ; ... c: CTerm (SyncTERM and kin) saying what it is
    cursor_position,    // CSI row ; column R
  } kind = key;
  bool sixel = false;       // device_attributes: attribute 4, sixel graphics
  int row = 0, column = 0;  // cursor_position, 1-based, clamped to 1..9999
  bool operator==(const CallerEvent&) const = default;
};

class CallerInput {
 public:
  void feed(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out);
  // A pending 1Bh with nothing after it for terminal::lone_esc_ms is the Esc key.
  void tick(uint64_t now_ms, std::vector<CallerEvent>& out);
  // When tick should next be called, or 0 when nothing waits.
  uint64_t deadline_ms() const;

 private:
  // string: a DCS, OSC or APC string, skipped (nothing of it kept) to its BEL or ST; an ESC
  // within one ends it, as ST's first byte or as the start of what follows (string_escape).
  enum class State : uint8_t { ground, escape, csi, ss3, string, string_escape };
  void ground(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out);
  void escape(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out);
  void sequence(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out);
  void finish(uint8_t final_byte, std::vector<CallerEvent>& out) const;

  State state_ = State::ground;
  uint64_t escape_at_ms_ = 0;
  uint8_t prefix_ = 0;      // '?', '=', '>' or 0
  std::size_t length_ = 0;  // the sequence's bytes so far, ESC included, up to max_sequence + 1
  int parameters_[16] = {};
  int count_ = 0;  // parameters begun, up to 17: more than are kept
};

}  // namespace callers
