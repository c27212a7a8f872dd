#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosts/window/present.h"
#include "hosts/window/sharp_scale.h"

namespace {

using window::Rect;
using window::Size;

// A picture of any size whose every pixel differs from its neighbours, and a DAC to go with it.
struct TestPicture {
  uint32_t width, height;
  std::vector<uint8_t> indices;
  uint8_t dac[vpc::dac_bytes];

  TestPicture(uint32_t w, uint32_t h) : width{w}, height{h}, indices(w * h) {
    for (std::size_t i = 0; i < indices.size(); ++i)
      indices[i] = static_cast<uint8_t>(i * 37 % 251);
    for (uint32_t i = 0; i < vpc::dac_bytes; ++i) dac[i] = static_cast<uint8_t>(i * 7 % 64);
  }
  vpc::PictureView view() const { return {width, height, indices.data(), dac}; }
};

// SDL's dummy video driver keeps a window's surface in memory, so what the presenter left there
// can be read back without a display.
class SurfaceInMemory : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // SDL offers the dummy driver only when asked by name
    ASSERT_EQ(SDL_VideoInit("dummy"), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("test", 0, 0, 640, 480, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    std::string error;
    presenter_ = window::SurfacePresenter::open(window_, {4, 3}, error);
    ASSERT_NE(presenter_, nullptr) << error;
  }
  void TearDown() override {
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_VideoQuit();
  }

  // The surface holds the picture scaled whole into its 4:3 place, black around it, exactly.
  void expect_shows(const TestPicture& picture, const char* when) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    const Rect to = window::picture_rect({s->w, s->h}, {4, 3});
    uint32_t colours[256];
    vpc::dac_to_rgb(picture.dac, colours);
    std::vector<uint32_t> rgb(picture.indices.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = colours[picture.indices[i]];
    std::vector<uint32_t> scaled(std::size_t(to.width) * to.height);
    window::sharp_scale(rgb.data(), int(picture.width), int(picture.height),
                        window::axis_taps(int(picture.width), to.width),
                        window::axis_taps(int(picture.height), to.height), scaled.data(), to.width);
    long wrong = 0;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                                          std::ptrdiff_t(y) * s->pitch);
      for (int x = 0; x < s->w; ++x) {
        const bool inside = x >= to.x && x < to.x + to.width && y >= to.y && y < to.y + to.height;
        uint8_t r, g, b;
        SDL_GetRGB(row[x], s->format, &r, &g, &b);
        const uint32_t got = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        const uint32_t expected =
            inside ? scaled[std::size_t(y - to.y) * to.width + (x - to.x)] & 0xFFFFFF : 0;
        if (got != expected && wrong++ < 5) {
          ADD_FAILURE() << when << ": pixel " << x << "," << y << " is " << std::hex << got
                        << ", not " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << when;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<window::SurfacePresenter> presenter_;
};

// Each picture shown over the last one sends only what changed; a row left out or one scaled
// from the wrong picture rows would leave the last picture's pixels behind.
TEST_F(SurfaceInMemory, EveryPictureComesOutWholeThoughOnlyChangesAreDrawn) {
  TestPicture picture(320, 200);
  presenter_->show(picture.view(), false);
  expect_shows(picture, "first picture");

  for (int y : {0, 3, 4, 99, 100, 199}) picture.indices[y * 320 + 17] ^= 0x55;  // a few rows
  presenter_->show(picture.view(), false);
  expect_shows(picture, "rows changed");

  presenter_->show(picture.view(), false);
  expect_shows(picture, "nothing changed");

  picture.dac[3 * picture.indices[5] + 1] ^= 0x21;  // one colour: every row may use it
  presenter_->show(picture.view(), false);
  expect_shows(picture, "the DAC changed");

  // A new size: a new surface, other taps, the bars drawn again over whatever it held.
  SDL_SetWindowSize(window_, 1000, 500);
  SDL_Surface* resized = SDL_GetWindowSurface(window_);
  ASSERT_NE(resized, nullptr);
  SDL_FillRect(resized, nullptr, SDL_MapRGB(resized->format, 0x12, 0x34, 0x56));
  presenter_->show(picture.view(), false);
  expect_shows(picture, "resized");

  // The end screen's 640 x 400 after the intro's 320 x 200, then redrawn whole.
  TestPicture text(640, 400);
  presenter_->show(text.view(), false);
  expect_shows(text, "the end screen");
  SDL_FillRect(resized, nullptr, SDL_MapRGB(resized->format, 0x12, 0x34, 0x56));
  presenter_->show(text.view(), true);
  expect_shows(text, "redrawn whole");
}

}  // namespace
