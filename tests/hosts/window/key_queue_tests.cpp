#include "hosts/window/key_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpc/retrace_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Typed {
  uint32_t at_ms;  // SDL's tick
  Bytes bytes;
};

// What the loop takes after each retrace, retraces 1 to the last listed.
struct QueueCase {
  const char* name;
  uint32_t clock_starts_ms;
  std::vector<Typed> typed;
  std::vector<Bytes> after_retrace;  // [0] after retrace 1, ...
};

class KeyQueueCases : public testing::TestWithParam<QueueCase> {};

TEST_P(KeyQueueCases, EachKeyAfterTheFirstRetraceDueAtOrAfterItsTime) {
  const QueueCase& c = GetParam();
  window::KeyQueue queue;
  queue.clock_starts(c.clock_starts_ms);
  // All typed before the loop takes any: a late loop, which reads a frame's worth and more at once.
  for (const Typed& t : c.typed) queue.typed(t.at_ms, t.bytes.data(), uint8_t(t.bytes.size()));
  for (std::size_t k = 1; k <= c.after_retrace.size(); ++k) {
    Bytes taken;
    queue.take_due(vpc::retrace_due_ns(k), taken);
    EXPECT_EQ(taken, c.after_retrace[k - 1]) << "after retrace " << k;
  }
  EXPECT_TRUE(queue.empty());
}

// Retrace 1 is due at 14.27 ms, 2 at 28.54, 3 at 42.80, 4 at 57.07, 5 at 71.34.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyQueueCases,
    testing::Values(
        // A quick press and release read together still reach the keyboard a frame apart, so
        // the intro's test at the end of frame 2 sees the make code.
        QueueCase{"PressAndReleaseReadTogetherSpanTheirFrames",
                  1000,
                  {{1020, {0x01}}, {1040, {0x81}}},
                  {{}, {0x01}, {0x81}}},
        // Just before retrace 2 is due: that retrace; just after: the next.
        QueueCase{"JustBeforeAndJustAfterADueTime",
                  0,
                  {{28, {0x1E}}, {29, {0x9E}}},
                  {{}, {0x1E}, {0x9E}}},
        // Typed before the clock started (during the first draw): after the first retrace run.
        QueueCase{
            "TypedBeforeTheClockStarted", 5000, {{4990, {0x1E}}, {5000, {0x9E}}}, {{0x1E, 0x9E}}},
        // SDL's 32-bit tick wraps every 49.7 days, between the start and the keys or before both.
        QueueCase{"AcrossTheTickWrapping",
                  0xFFFF'FFF0u,
                  {{0xFFFF'FFFAu, {0x1E}}, {20, {0x9E}}},
                  {{0x1E}, {}, {0x9E}}},
        QueueCase{"BeforeTheStartAcrossTheWrap", 10, {{0xFFFF'FFF0u, {0x1E}}}, {{0x1E}}},
        // Never reordered, even when a key is stamped earlier than one before it; an extended
        // key's bytes stay together.
        QueueCase{"OrderKept",
                  0,
                  {{50, {0xE0, 0x48}}, {10, {0x1E}}, {60, {0xE0, 0xC8}}},
                  {{}, {}, {}, {0xE0, 0x48, 0x1E}, {0xE0, 0xC8}}}),
    [](const testing::TestParamInfo<QueueCase>& info) { return std::string(info.param.name); });

TEST(KeyQueue, ALateTakeGetsEverythingDueInOrder) {
  window::KeyQueue queue;
  queue.clock_starts(0);
  const uint8_t keys[][2] = {{0x1E, 0x9E}, {0x30, 0xB0}};
  queue.typed(100, keys[0], 2);
  queue.typed(200, keys[1], 2);
  queue.typed(900, keys[0], 1);
  Bytes taken{0x55};  // appended to, not replaced
  queue.take_due(vpc::retrace_due_ns(20), taken);
  EXPECT_EQ(taken, (Bytes{0x55, 0x1E, 0x9E, 0x30, 0xB0}));
  EXPECT_FALSE(queue.empty());
}

}  // namespace
