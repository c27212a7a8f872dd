#include "support/sound_output.h"

#include <gtest/gtest.h>

namespace {

// At 48,000 Hz a frame is 684 samples: the prefill two frames, the queue at most six.
TEST(SoundQueue, LimitsAreFramesOfTheDevicesRate) {
  const support::QueueLimits at_48k = support::queue_limits(48000);
  EXPECT_EQ(at_48k.prefill, 1368u);
  EXPECT_EQ(at_48k.most, 4104u);
  const support::QueueLimits at_44k = support::queue_limits(44100);
  EXPECT_EQ(at_44k.prefill, 1258u);
  EXPECT_EQ(at_44k.most, 3774u);
}

// Each run of frames: silence where the queue ran dry, the oldest fresh samples dropped where too
// many wait, and the queue cut back to the prefill (never below it while fresh samples remain).
TEST(SoundQueue, StepsKeepTheQueueBetweenThePrefillAndItsBound) {
  const support::QueueLimits limits{200, 600};
  struct Case {
    const char* what;
    uint32_t queued, fresh;
    bool clear;
    uint32_t silence, dropped;
  };
  const Case cases[] = {
      {"the first frame: the prefill ahead of it", 0, 70, false, 200, 0},
      {"a frame as the queue expects it", 250, 70, false, 0, 0},
      {"up to the bound, all kept", 530, 70, false, 0, 0},
      {"one over the bound: back to the prefill", 531, 70, false, 0, 70},
      {"ran dry, then a burst after a stall: the newest kept", 0, 7000, false, 0, 6800},
      {"a stall with a frame queued: the fresh samples' newest fill the prefill", 50, 7000, false,
       0, 6850},
      {"a queue over the bound by itself (the device stopped taking): thrown away", 900, 70, true,
       130, 0},
      {"thrown away, and a burst", 900, 7000, true, 0, 6800},
      {"dry with nothing made (a muted or held device's first run)", 0, 0, false, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const support::QueueStep step = support::queue_step(limits, c.queued, c.fresh);
    EXPECT_EQ(step.clear, c.clear);
    EXPECT_EQ(step.silence, c.silence);
    EXPECT_EQ(step.dropped, c.dropped);
    // What waits afterwards: never over the bound, never under the prefill while it can be met.
    const uint32_t waiting = (step.clear ? 0 : c.queued) + step.silence + c.fresh - step.dropped;
    EXPECT_LE(waiting, limits.most);
    if (c.queued + c.fresh > 0) {
      EXPECT_GE(waiting, std::min(limits.prefill, c.queued + c.fresh));
    }
  }
}

// Without a tune nothing is opened, whatever SDL would find: the faithful intro has none.
TEST(SoundOutput, OpensNothingWithoutATune) {
  support::SoundOutput sound;
  EXPECT_FALSE(sound.open());
  EXPECT_FALSE(sound.playing());
  sound.frames_run(10);
  sound.play_out(1000);
  EXPECT_EQ(sound.report(), "no sound played");
}

}  // namespace
