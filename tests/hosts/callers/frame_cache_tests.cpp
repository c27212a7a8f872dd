// Each frame encoded once per kind of terminal, and the bytes between two frames written once for
// every caller who goes the same way: what lets many callers cost little more than one.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hosts/callers/frame_cache.h"

namespace callers {
namespace {

// Checks FrameCache by pointer equality, which shows that two callers share one result, and by its
// encodings() and writings() counters, which show that no work was repeated. Pictures supplies
// three different frames through callbacks and counts how often the cache calls them, while kind()
// builds the key for a terminal. Encoded frames then go to between(), which yields the bytes
// leading from one to the other. Each test starts with a fresh cache, so the counts begin anew.
struct Pictures {
  std::unique_ptr<vpc::Picture> pictures[3];
  int asked = 0;
  Pictures() {
    for (int i = 0; i < 3; ++i) {
      pictures[i] = std::make_unique<vpc::Picture>();
      std::memset(pictures[i]->indices, 0, sizeof pictures[i]->indices);
      std::memset(pictures[i]->dac, 0, sizeof pictures[i]->dac);
      pictures[i]->dac[3] = 63;  // entry 1 red
      // Picture i has 40 * i + 1 red pixels in row 100, that is 1, 41 or 81, so a step from one
      // picture to another has something to write.
      for (int x = 0; x <= i * 40; ++x) pictures[i]->indices[100 * 320 + x] = 1;
    }
  }
  // The callback captures this, so the Pictures object must outlive it; the count rises when the
  // callback runs, not when it is made.
  std::function<const vpc::Picture&()> source(int i) {
    return [this, i]() -> const vpc::Picture& {
      ++asked;
      return *pictures[i];
    };
  }
};

// Fields not set here keep their defaults, so two keys can differ only through the rendering and
// the size.
EncodingKey kind(Rendering rendering, int columns, int rows) {
  Profile profile;
  profile.rendering = rendering;
  profile.columns = columns;
  profile.rows = rows;
  return encoding_key(profile);
}

TEST(FrameCache, EncodesEachFrameOnceForEachKindOfTerminal) {
  Pictures pictures;
  FrameCache cache;
  for (Rendering rendering : {Rendering::ansi, Rendering::truecolor, Rendering::sixel}) {
    const uint64_t before = cache.encodings();
    auto first = cache.encoded(kind(rendering, 80, 25), {1, 0}, pictures.source(0));
    auto again = cache.encoded(kind(rendering, 80, 25), {1, 0}, pictures.source(0));
    EXPECT_EQ(first, again);
    EXPECT_EQ(cache.encodings(), before + 1);
  }
  EXPECT_EQ(pictures.asked, 3) << "a frame's picture is asked for only to encode it";
  // Another size is another kind; sixel ignores the size.
  cache.encoded(kind(Rendering::ansi, 132, 50), {1, 0}, pictures.source(0));
  // The loop's pointers are gone by now, so this hit relies on the cache itself keeping the frame.
  // The total is three from the loop plus one for the larger ansi screen.
  cache.encoded(kind(Rendering::sixel, 132, 50), {1, 0}, pictures.source(0));
  EXPECT_EQ(cache.encodings(), 4u);
}

TEST(FrameCache, WritesTheWayBetweenTwoFramesOnceForEveryCallerWhoGoesIt) {
  Pictures pictures;
  FrameCache cache;
  const EncodingKey ansi = kind(Rendering::ansi, 80, 25);
  auto one = cache.encoded(ansi, {1, 0}, pictures.source(0));
  auto two = cache.encoded(ansi, {2, 0}, pictures.source(1));
  // A null first frame stands for a caller who has been shown nothing yet and needs the whole
  // screen.
  auto whole_a = cache.between(nullptr, *one);
  auto whole_b = cache.between(nullptr, *one);
  EXPECT_EQ(whole_a, whole_b);
  auto step_a = cache.between(one.get(), *two);
  auto step_b = cache.between(one.get(), *two);
  EXPECT_EQ(step_a, step_b);
  // Four requests, two writings: one whole screen and one step from frame 1 to frame 2.
  EXPECT_EQ(cache.writings(), 2u);
  EXPECT_EQ(cache.between(two.get(), *two), nullptr) << "the frame shown needs no bytes";
  // A caller who was shown another kind (their terminal was resized) gets the whole screen.
  auto other = cache.encoded(kind(Rendering::ansi, 100, 30), {1, 0}, pictures.source(0));
  EXPECT_EQ(cache.between(other.get(), *two), cache.between(nullptr, *two));
}

TEST(FrameCache, StaysBoundedHoweverManyFramesAndKindsComeAndGo) {
  Pictures pictures;
  FrameCache cache;
  // Held weakly, because a shared pointer here would itself keep the frame alive and the expiry
  // check could not succeed.
  std::weak_ptr<Encoded> oldest =
      cache.encoded(kind(Rendering::ansi, 80, 25), {1, 0}, pictures.source(0));
  for (uint64_t frame = 2; frame < 200; ++frame) {
    cache.encoded(kind(Rendering::ansi, 80, 25), {frame, 0}, pictures.source(0));
  }
  EXPECT_TRUE(oldest.expired()) << "frames nobody holds are let go";
  // Three times as many widths as the cache keeps kinds, starting with 10, so that width has been
  // pushed out when it is asked for again below.
  for (int columns = 10; columns < 10 + 3 * static_cast<int>(FrameCache::most_kinds); ++columns) {
    cache.encoded(kind(Rendering::ansi, columns, 25), {1, 0}, pictures.source(0));
  }
  const uint64_t before = cache.encodings();
  cache.encoded(kind(Rendering::ansi, 10, 25), {1, 0}, pictures.source(0));
  EXPECT_EQ(cache.encodings(), before + 1) << "the kind asked for longest ago was let go";
}

}  // namespace
}  // namespace callers
