#include "hosts/capture/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace capture {
namespace {

TEST(LowestTerms, DividesOutTheCommonFactor) {
  struct Case {
    Rational given, lowest;
  };
  for (Case c :
       {Case{{25175000, 359200}, {125875, 1796}},
        // MP4's 3,146,875 ticks a second and 44,900 a frame is the same rate.
        Case{{3146875, 44900}, {125875, 1796}}, Case{{125875, 1796}, {125875, 1796}},
        Case{{30000, 1001}, {30000, 1001}}, Case{{50, 2}, {25, 1}}, Case{{0, 0}, {0, 0}}}) {
    Rational r = lowest_terms(c.given);
    EXPECT_EQ(r, c.lowest) << c.given.num << "/" << c.given.den << " gave " << r.num << "/"
                           << r.den;
  }
}

TEST(Geometry, VideoScalesEvenlyAndDeclaresFiveBySixPixels) {
  struct Case {
    uint32_t scale, width, height;
  };
  for (Case c : {Case{1, 320, 200}, Case{2, 640, 400}, Case{3, 960, 600}, Case{10, 3200, 2000}}) {
    Geometry g = video_geometry(c.scale);
    EXPECT_EQ(g.width, c.width) << c.scale;
    EXPECT_EQ(g.height, c.height) << c.scale;
    // Shown at 4:3: width * aspect / height.
    EXPECT_EQ(g.width * g.sample_aspect.num * 3, g.height * g.sample_aspect.den * 4) << c.scale;
    // H.264 in 4:2:0 needs even sizes.
    EXPECT_EQ(g.width % 2 + g.height % 2, 0u) << c.scale;
  }
}

TEST(Geometry, ImagesAreFourByThreeWithSquarePixels) {
  struct Case {
    uint32_t scale, width, height;
  };
  for (Case c : {Case{1, 320, 240}, Case{2, 640, 480}, Case{5, 1600, 1200}, Case{10, 3200, 2400}}) {
    Geometry g = image_geometry(c.scale);
    EXPECT_EQ(g.width, c.width) << c.scale;
    EXPECT_EQ(g.height, c.height) << c.scale;
    EXPECT_EQ(g.sample_aspect, (Rational{1, 1}));
  }
}

TEST(GifDelays, EverySecondPictureForTwoOrThreeCentiseconds) {
  // 2.854 cs per shown frame: mostly 20 cs per seven frames, as 3,3,3,3,3,3,2.
  const uint32_t expected[21] = {3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};
  for (uint64_t j = 0; j < 21; ++j) EXPECT_EQ(gif_delay_cs(2 * j, 2 * j + 2), expected[j]) << j;
  EXPECT_EQ(gif_picture_step, 2u);
}

TEST(GifDelays, NeverDriftHalfACentisecondFromTheIntro) {
  uint64_t shown_cs = 0;
  for (uint64_t picture = 0; picture < 2'000'000; picture += 2) {
    const uint32_t delay = gif_delay_cs(picture, picture + 2);
    ASSERT_GE(delay, 2u) << picture;
    ASSERT_LE(delay, 3u) << picture;
    shown_cs += delay;
    // Where the intro is after picture + 2 pictures, in centiseconds.
    const double intro_cs = (picture + 2) * 100.0 * frame_rate.den / frame_rate.num;
    ASSERT_LE(std::abs(static_cast<double>(shown_cs) - intro_cs), 0.5) << picture;
  }
}

TEST(EndScreen, HeldForThreeSecondsAndTheWholeCaptureIsEven) {
  struct Case {
    uint32_t before, held;
  };
  for (Case c : {Case{65, 211}, Case{1000, 210}, Case{936 + 64, 210}, Case{30 + 64, 210},
                 Case{31 + 64, 211}}) {
    EXPECT_EQ(end_screen_frames(c.before), c.held) << c.before;
    EXPECT_EQ((c.before + end_screen_frames(c.before)) % 2, 0u) << c.before;
  }
}

}  // namespace
}  // namespace capture
