/*
 * Checks the arithmetic that fits the picture to a window: where it lies, how many whole times it
 * is enlarged, and how large the window itself should be. Tables of worked sizes drive the
 * parameterised tests, and a flag in a case picks one of two aspects computed once before the
 * tests run. A sweep over many sizes then holds the placement to its general rules, which catches
 * rounding that the tables miss. The last test takes the largest whole scale that a desktop can
 * hold.
 */
#include "hosts/window/geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using window::Rect;
using window::Size;

// Only the ratio counts. False gives 4:3, so a 640 x 480 output is filled; true gives 16:10, so
// 640 x 400 is.
const Size vga = window::display_aspect(false);
const Size square = window::display_aspect(true);

struct Fit {
  Size output;
  bool square_pixels;
  Rect expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Fit.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Fit& f, std::ostream* os) {
  *os << f.output.width << "x" << f.output.height << (f.square_pixels ? " square" : " 4:3");
}

class PictureRect : public testing::TestWithParam<Fit> {};

TEST_P(PictureRect, FillsOneWayWithBarsTheOther) {
  Rect r = window::picture_rect(GetParam().output, GetParam().square_pixels ? square : vga);
  const Rect& e = GetParam().expected;
  EXPECT_EQ(r.x, e.x);
  EXPECT_EQ(r.y, e.y);
  EXPECT_EQ(r.width, e.width);
  EXPECT_EQ(r.height, e.height);
}

// At 1920 x 1080 and 4:3 the height is the limit: 1080 * 4 / 3 = 1440 wide, and (1920 - 1440) / 2
// = 240 to the left. At 643 x 480 three columns are spare, so x is 1 and the odd column falls on
// the right. At 1 x 1 the height of 0.75 rounds up to 1, so the picture does not vanish.
INSTANTIATE_TEST_SUITE_P(
    Windows, PictureRect,
    testing::Values(Fit{{640, 480}, false, {0, 0, 640, 480}},
                    Fit{{800, 480}, false, {80, 0, 640, 480}},  // bars left and right
                    Fit{{640, 600}, false, {0, 60, 640, 480}},  // bars above and below
                    Fit{{1920, 1080}, false, {240, 0, 1440, 1080}},
                    Fit{{1280, 1024}, false, {0, 32, 1280, 960}},
                    Fit{{641, 481}, false, {0, 0, 641, 481}},  // 480.75 rounds up
                    Fit{{643, 480}, false, {1, 0, 640, 480}},
                    Fit{{640, 400}, true, {0, 0, 640, 400}},
                    Fit{{1920, 1080}, true, {96, 0, 1728, 1080}},
                    Fit{{1920, 1200}, true, {0, 0, 1920, 1200}},
                    Fit{{640, 480}, true, {0, 40, 640, 400}}, Fit{{1, 1}, false, {0, 0, 1, 1}}));

// Across many window sizes: inside the output, centred, touching two opposite edges, and within
// half a pixel of the shape.
TEST(PictureRect, AlwaysTheRightShapeCentredInside) {
  for (Size aspect : {vga, square}) {
    // Both steps are odd, so odd and even sizes alternate and the spare space is often odd too.
    for (int w = 1; w <= 700; w += 7) {
      for (int h = 1; h <= 700; h += 11) {
        Rect r = window::picture_rect({w, h}, aspect);
        // The loops name no case of their own, so a failure needs this to tell which size it came
        // from. The assertions are fatal, so the first bad size ends the test instead of flooding
        // the log.
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << " at " << aspect.width << ":" << aspect.height);
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.width, w);
        ASSERT_LE(r.y + r.height, h);
        ASSERT_TRUE(r.width == w || r.height == h);
        // The spare space less twice the offset is 0 when it divides evenly and 1 when it does
        // not: 643 - 640 = 3 with x = 1 leaves 1. The absolute value lets the odd pixel go to
        // either side.
        ASSERT_LE(std::abs((w - r.width) - 2 * r.x), 1);
        ASSERT_LE(std::abs((h - r.height) - 2 * r.y), 1);
        // The height that this width calls for, less the height given. It is judged only when the
        // width fills the output; otherwise the width was the rounded side and is checked against
        // the height below. When both sides fill the output neither check runs.
        double shape_error = double(r.width) * aspect.height / aspect.width - r.height;
        if (r.width == w && r.height < h) {
          ASSERT_LE(std::abs(shape_error), 0.5);
        }
        if (r.height == h && r.width < w) {
          ASSERT_LE(std::abs(double(r.height) * aspect.width / aspect.height - r.width), 0.5);
        }
      }
    }
  }
}

struct Prescale {
  Size picture;
  Rect destination;
  Size factor;
};

class IntegerPrescale : public testing::TestWithParam<Prescale> {};

// The axes are independent and only the destination's size counts, not its offset: the case placed
// at x = 240 still gives 1440 / 320 = 4.5, so 4, and 1080 / 200 = 5.4, so 5.
TEST_P(IntegerPrescale, IsTheWholePartOfEachAxis) {
  Size f = window::integer_prescale(GetParam().picture, GetParam().destination);
  EXPECT_EQ(f.width, GetParam().factor.width);
  EXPECT_EQ(f.height, GetParam().factor.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerPrescale,
    testing::Values(Prescale{{320, 200}, {0, 0, 640, 480}, {2, 2}},      // 2 x 2.4
                    Prescale{{320, 200}, {0, 0, 960, 720}, {3, 3}},      // 3 x 3.6
                    Prescale{{320, 200}, {0, 0, 1600, 1200}, {5, 6}},    // exact both ways
                    Prescale{{320, 200}, {240, 0, 1440, 1080}, {4, 5}},  // 4.5 x 5.4
                    Prescale{{320, 200}, {0, 0, 300, 225}, {1, 1}},      // smaller: never 0
                    Prescale{{640, 400}, {0, 0, 960, 720}, {1, 1}},      // the text screen
                    Prescale{{640, 400}, {0, 0, 1280, 800}, {2, 2}}));

struct Window {
  Size desktop;
  // 0 leaves the choice to the desktop's size; any other value is the multiple to use.
  uint32_t scale;
  bool square_pixels;
  Size expected;
};

void PrintTo(const Window& w, std::ostream* os) {
  *os << w.desktop.width << "x" << w.desktop.height << " scale " << w.scale;
}

class WindowSize : public testing::TestWithParam<Window> {};

TEST_P(WindowSize, FitsTheDesktopOrTheScale) {
  Size s = window::window_size(GetParam().desktop, GetParam().scale,
                               GetParam().square_pixels ? square : vga);
  EXPECT_EQ(s.width, GetParam().expected.width);
  EXPECT_EQ(s.height, GetParam().expected.height);
}

// With scale 0 the window leaves room around it: 1920 x 1050 gets 3 x 320 by 3 x 240, though 1280
// x 960 would still fit. An explicit scale multiplies 320 x 240, or 320 x 200 for square pixels,
// without regard to the desktop.
INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowSize,
    testing::Values(Window{{1920, 1050}, 0, false, {960, 720}},    // a 1080p desktop with a panel
                    Window{{2560, 1400}, 0, false, {1600, 1200}},  // 1440p: 5 x 6, exact
                    Window{{1366, 728}, 0, false, {640, 480}},
                    Window{{1024, 768}, 0, false, {640, 480}},
                    Window{{3840, 2120}, 0, false, {2240, 1680}},
                    Window{{1920, 1050}, 0, true, {1280, 800}},
                    Window{{300, 200}, 0, false, {320, 240}},  // never less than one
                    Window{{1920, 1050}, 1, false, {320, 240}},
                    Window{{1920, 1050}, 7, false, {2240, 1680}},  // as asked, even if large
                    Window{{1920, 1050}, 2, true, {640, 400}}));

// A --scale larger than the desktop is brought down to the largest that fits it whole: every
// pixel still a whole number of the display's, the window on the screen.
TEST(LargestScaleWithin, TheLargestWindowInsideTheDesktop) {
  struct Case {
    Size desktop;
    bool square_pixels;
    uint32_t expected;
  };
  // An exact fit counts as fitting: 8 x 320 by 8 x 200 is the whole of 2560 x 1600. The result
  // does not drop below 1, even on 300 x 200, where 320 x 240 is too large.
  for (Case c : {Case{{1280, 1024}, false, 4},  // 1280 x 960
                 Case{{1280, 959}, false, 3},   // one row short of it
                 Case{{800, 600}, false, 2}, Case{{1920, 1050}, false, 4},
                 Case{{1920, 1050}, true, 5},  // 1600 x 1000 at 16:10
                 Case{{2560, 1600}, true, 8}, Case{{300, 200}, false, 1}}) {
    EXPECT_EQ(window::largest_scale_within(c.desktop, c.square_pixels ? square : vga), c.expected)
        << c.desktop.width << "x" << c.desktop.height << (c.square_pixels ? " square" : "");
  }
}

}  // namespace
