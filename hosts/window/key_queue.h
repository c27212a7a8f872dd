#pragma once

// Keys on their way from the window to the PC's keyboard. SDL stamps each key with the
// millisecond it was typed; the key goes to the first retrace due at or after that moment and
// reaches the keyboard controller just after it, however late the loop came to read it. So a
// press and release read together (a slow machine, a long present) still span the frames
// between them, as they did at the keyboard. No SDL here: times come in as SDL gives them.

#include <cstdint>
#include <deque>
#include <vector>

namespace window {

class KeyQueue {
 public:
  // The retrace clock starts at this tick of SDL's 32-bit millisecond counter.
  void clock_starts(uint32_t ticks_ms) { ticks_at_start_ = ticks_ms; }

  // A key's bytes, typed at this tick. A key stamped before the clock started counts as typed
  // at its start; the counter may wrap between the two, as it does every 49.7 days.
  void typed(uint32_t timestamp_ms, const uint8_t* bytes, uint8_t count);

  // Appends, in the order typed, the bytes of every key typed by due_ns (nanoseconds after the
  // clock started: the time a retrace is due).
  void take_due(uint64_t due_ns, std::vector<uint8_t>& bytes);

  bool empty() const { return waiting_.empty(); }

 private:
  struct Timed {
    uint64_t at_ns;  // since the clock started
    uint8_t count;
    uint8_t bytes[6];
  };
  std::deque<Timed> waiting_;
  uint32_t ticks_at_start_ = 0;
};

}  // namespace window
