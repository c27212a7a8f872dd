/*
 * Checks that each screenshot is written as two PNG files, the picture at its own size and a 1600
 * x 1200 enlargement, under the first free number. The fixture gives each test an empty directory
 * and a picture with a known pattern; the tests write through the real file system and read the
 * files back. They cover the numbering, the pixels and palette of the game screen and of the 640 x
 * 400 text screen, and the message when writing fails.
 */
#include "hosts/window/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/helpers/png_read.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

namespace fs = std::filesystem;

class Screenshots : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // within one process share the name, so the directory is emptied first.
    directory = fs::path(testing::TempDir()) / ("shots-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    // Neighbours differ by 7 and rows by 320 * 7 = 2240, which is 192 modulo 256, so a picture
    // shifted by one column or row does not match.
    for (uint32_t i = 0; i < vpc::screen_bytes; ++i) shown.indices[i] = static_cast<uint8_t>(i * 7);
    // Keeps each component within the DAC's six bits. Entry 0 is 0, 1, 2, which gives the green of
    // 1 checked below.
    for (uint32_t i = 0; i < vpc::dac_bytes; ++i) shown.dac[i] = static_cast<uint8_t>(i % 64);
  }
  void TearDown() override { fs::remove_all(directory); }

  void make(const std::string& name) { std::ofstream(directory / name) << "someone else's"; }
  std::string contents(const std::string& name) {
    std::ifstream in(directory / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Fatal assertions need a function returning void, so this records the failure with its reason
  // and leaves it to the caller to stop or go on.
  bool shoot(std::string& raw, std::string& upscaled) {
    std::string error;
    bool ok =
        window::write_screenshots(directory.string(), vpc::view_of(shown), raw, upscaled, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  fs::path directory;
  vpc::Picture shown;
};

// The first number neither of whose names is there yet; what is there stays as it was.
TEST_F(Screenshots, TakeTheFirstFreeNumberAndReplaceNothing) {
  struct Case {
    std::vector<std::string> there;
    std::string expected;
  };
  // Either name of a pair takes the number, and a gap is filled: with only 0002 there, the shot is
  // 0001. In the last case each of the first three numbers is taken by one file, so the shot is
  // 0004.
  for (const Case& c : {
           Case{{}, "korvel-0001"},
           Case{{"korvel-0001.png"}, "korvel-0002"},
           Case{{"korvel-0001-4x3.png"}, "korvel-0002"},
           Case{{"korvel-0002.png"}, "korvel-0001"},
           Case{{"korvel-0001.png", "korvel-0002-4x3.png", "korvel-0003.png"}, "korvel-0004"},
       }) {
    // The files of the case before would otherwise take up numbers in this one.
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (const std::string& name : c.there) make(name);
    std::string raw, upscaled;
    if (!shoot(raw, upscaled)) continue;
    EXPECT_EQ(raw, (directory / (c.expected + ".png")).string());
    EXPECT_EQ(upscaled, (directory / (c.expected + "-4x3.png")).string());
    for (const std::string& name : c.there) EXPECT_EQ(contents(name), "someone else's") << name;
    // Exactly the two new files were added, with no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator{}),
              static_cast<long>(c.there.size() + 2));
  }
}

TEST_F(Screenshots, AreThePictureItselfAndItsFourByThreeUpscale) {
  std::string raw, upscaled;
  ASSERT_TRUE(shoot(raw, upscaled));
  IndexedPng picture, big;
  ASSERT_TRUE(read_indexed_png(raw, picture));
  ASSERT_TRUE(read_indexed_png(upscaled, big));
  EXPECT_EQ(picture.width, 320u);
  EXPECT_EQ(picture.height, 200u);
  EXPECT_EQ(picture.indices,
            std::vector<uint8_t>(shown.indices, shown.indices + vpc::screen_bytes));
  ASSERT_EQ(picture.palette.size(), 256u);
  EXPECT_EQ(picture.palette[0].green, 0x04);  // six bits widened: 1 -> 4
  // Each pixel 5 x 6, the palette the same.
  ASSERT_EQ(big.width, 1600u);
  ASSERT_EQ(big.height, 1200u);
  // Steps of 7 and 3 share no factor with the 6 x 5 block of one picture pixel, so every position
  // within a block is visited without comparing every pixel.
  for (uint32_t y = 0; y < 1200; y += 7) {
    for (uint32_t x = 0; x < 1600; x += 3) {
      // The division comes first and drops the remainder: at y = 7, 7 / 6 * 320 is 320, the start
      // of row 1.
      ASSERT_EQ(big.indices[y * 1600 + x], shown.indices[y / 6 * 320 + x / 5]) << x << "," << y;
    }
  }
  ASSERT_EQ(big.palette.size(), 256u);
  EXPECT_EQ(big.palette[255].blue, picture.palette[255].blue);

  // A second shot takes the next number.
  std::string raw2, upscaled2;
  ASSERT_TRUE(shoot(raw2, upscaled2));
  EXPECT_EQ(raw2, (directory / "korvel-0002.png").string());
}

TEST_F(Screenshots, OfTheEndScreenKeepItsSize) {
  std::vector<uint8_t> text(640 * 400, 7);
  // Every third pixel holds its row number modulo 256, the rest 7. As 640 is not a multiple of 3,
  // the pattern also moves sideways from row to row.
  for (uint32_t i = 0; i < text.size(); i += 3) text[i] = static_cast<uint8_t>(i / 640);
  std::string raw, upscaled, error;
  ASSERT_TRUE(window::write_screenshots(directory.string(), {640, 400, text.data(), shown.dac}, raw,
                                        upscaled, error))
      << error;
  IndexedPng picture, big;
  ASSERT_TRUE(read_indexed_png(raw, picture));
  ASSERT_TRUE(read_indexed_png(upscaled, big));
  EXPECT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.height, 400u);
  EXPECT_EQ(picture.indices, text);
  ASSERT_EQ(big.width, 1600u);
  ASSERT_EQ(big.height, 1200u);
  // Its own pixels 2.5 x 3, each output pixel the one under its centre.
  for (uint32_t y = 0; y < 1200; y += 5) {
    for (uint32_t x = 0; x < 1600; ++x) {
      // The centre of output pixel x is at (x + 0.5) / 2.5 = (2x + 1) / 5 in the source. Pixels 0
      // and 1 give column 0, and 2, 3 and 4 give column 1, so the widths alternate between 2 and
      // 3; that is why every x is compared.
      ASSERT_EQ(big.indices[y * 1600 + x], text[y / 3 * 640 + (2 * x + 1) / 5]) << x << "," << y;
    }
  }
}

TEST_F(Screenshots, SayWhyTheyCannotBeWritten) {
  std::string raw, upscaled, error;
  // The subdirectory is never created, so the first file cannot be opened, and the error has to
  // name the path that was tried.
  EXPECT_FALSE(window::write_screenshots((directory / "missing").string(), vpc::view_of(shown), raw,
                                         upscaled, error));
  EXPECT_NE(error.find("missing/korvel-0001.png"), std::string::npos) << error;
}

}  // namespace
