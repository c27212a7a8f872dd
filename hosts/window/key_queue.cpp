#include "hosts/window/key_queue.h"

#include <algorithm>

namespace window {

void KeyQueue::typed(uint32_t timestamp_ms, const uint8_t* bytes, uint8_t count) {
  // The difference taken in 32 bits, then signed: right across the counter's wrap, and negative
  // for a key typed before the start.
  const int32_t since_start_ms = static_cast<int32_t>(timestamp_ms - ticks_at_start_);
  Timed key{static_cast<uint64_t>(std::max<int32_t>(since_start_ms, 0)) * 1'000'000, 0, {}};
  key.count = std::min<uint8_t>(count, sizeof key.bytes);
  std::copy(bytes, bytes + key.count, key.bytes);
  waiting_.push_back(key);
}

void KeyQueue::take_due(uint64_t due_ns, std::vector<uint8_t>& bytes) {
  // Strictly in the order typed: a key is never passed by one typed after it.
  while (!waiting_.empty() && waiting_.front().at_ns <= due_ns) {
    const Timed& key = waiting_.front();
    bytes.insert(bytes.end(), key.bytes, key.bytes + key.count);
    waiting_.pop_front();
  }
}

}  // namespace window
