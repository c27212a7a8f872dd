#include "hosts/callers/caller_input.h"

#include <algorithm>

#include "hosts/terminal/keys.h"

namespace callers {
namespace {

constexpr uint8_t esc_byte = 0x1B;
constexpr uint8_t bel_byte = 0x07;
constexpr int max_parameter = 65535;
constexpr int max_kept = 16;
constexpr int max_position = 9999;
// The first attribute of a VT220 or later terminal's answer names its class (62 VT220, 63 VT320,
// 64 VT420, 65 VT5xx; 61 the VT100 class in that numbering); only after it does 4 mean sixel. A
// VT100's ?1;4c is its graphics option, which draws no sixels.
constexpr int first_class_with_attributes = 61;
constexpr int sixel_attribute = 4;

}  // namespace

uint64_t CallerInput::deadline_ms() const {
  const bool waiting = state_ == State::escape || state_ == State::string_escape;
  return waiting ? escape_at_ms_ + terminal::lone_esc_ms : 0;
}

void CallerInput::tick(uint64_t now_ms, std::vector<CallerEvent>& out) {
  if (deadline_ms() && now_ms >= deadline_ms()) {
    out.push_back({CallerEvent::esc});
    state_ = State::ground;
  }
}

void CallerInput::feed(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out) {
  switch (state_) {
    case State::ground:
      ground(byte, now_ms, out);
      return;
    case State::escape:
    case State::string_escape:
      if (now_ms >= deadline_ms()) {  // the pause came first: that 1Bh was the Esc key
        out.push_back({CallerEvent::esc});
        state_ = State::ground;
        ground(byte, now_ms, out);
      } else if (state_ == State::string_escape && byte == '\\') {
        state_ = State::ground;  // ST, the string's end
      } else {
        escape(byte, now_ms, out);
      }
      return;
    case State::csi:
    case State::ss3:
      sequence(byte, now_ms, out);
      return;
    case State::string:
      if (byte == bel_byte) {
        state_ = State::ground;
      } else if (byte == esc_byte) {
        state_ = State::string_escape;
        escape_at_ms_ = now_ms;
      }
      return;
  }
}

void CallerInput::ground(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out) {
  if (byte == esc_byte) {
    state_ = State::escape;
    escape_at_ms_ = now_ms;
  } else {
    out.push_back({CallerEvent::key});
  }
}

void CallerInput::escape(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out) {
  state_ = State::ground;
  switch (byte) {
    case esc_byte:  // Esc twice: the first is the key, the second may begin a sequence
      out.push_back({CallerEvent::esc});
      state_ = State::escape;
      escape_at_ms_ = now_ms;
      return;
    case '[':
    case 'O':
      state_ = byte == '[' ? State::csi : State::ss3;
      prefix_ = 0;
      length_ = 2;
      std::fill(std::begin(parameters_), std::end(parameters_), 0);
      count_ = 0;
      return;
    case 'P':  // DCS
    case ']':  // OSC
    case '_':  // APC
      state_ = State::string;
      return;
    default:  // Alt with a key: the key
      out.push_back({CallerEvent::key});
      return;
  }
}

void CallerInput::sequence(uint8_t byte, uint64_t now_ms, std::vector<CallerEvent>& out) {
  if (byte == esc_byte || byte < 0x20 || byte >= 0x7F) {
    // Not a byte of a sequence: the sequence is dropped and the byte read afresh, so that the
    // next ESC always begins a sequence of its own.
    state_ = State::ground;
    ground(byte, now_ms, out);
    return;
  }
  if (length_ <= max_sequence) ++length_;
  const bool overlong = length_ > max_sequence;  // skipped to its final byte, then dropped
  if (byte >= 0x40) {
    state_ = State::ground;
    if (!overlong) finish(byte, out);
    return;
  }
  if (overlong || state_ != State::csi) return;
  if (byte >= '<' && byte <= '?') {
    if (length_ == 3) prefix_ = byte;  // a private marker only as the first byte
  } else if (byte >= '0' && byte <= '9') {
    if (count_ == 0) count_ = 1;
    if (count_ <= max_kept) {
      int& p = parameters_[count_ - 1];
      p = std::min(p * 10 + (byte - '0'), max_parameter);
    }
  } else if (byte == ';' || byte == ':') {
    if (count_ == 0) count_ = 1;  // an empty first parameter
    count_ = std::min(count_ + 1, max_kept + 1);
  }
  // Intermediate bytes (20h to 2Fh) change nothing here.
}

void CallerInput::finish(uint8_t final_byte, std::vector<CallerEvent>& out) const {
  if (prefix_ == 0) {  // every SS3 sequence too: those have neither prefix nor parameters
    if (final_byte == 'R' && count_ == 2) {
      CallerEvent report{CallerEvent::cursor_position};
      report.row = std::clamp(parameters_[0], 1, max_position);
      report.column = std::clamp(parameters_[1], 1, max_position);
      out.push_back(report);
    } else {
      out.push_back({CallerEvent::key});  // a cursor, editing or function key
    }
    return;
  }
  if (final_byte != 'c') return;  // another private report, not asked for: nothing
  if (prefix_ == '?') {
    CallerEvent attributes{CallerEvent::device_attributes};
    const int kept = std::min(count_, max_kept);
    if (kept > 0 && parameters_[0] >= first_class_with_attributes)
      attributes.sixel =
          std::find(parameters_ + 1, parameters_ + kept, sixel_attribute) != parameters_ + kept;
    out.push_back(attributes);
  } else if (prefix_ == '=') {
    out.push_back({CallerEvent::cterm_attributes});
  }
}

}  // namespace callers
