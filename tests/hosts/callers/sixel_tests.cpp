/*
 * Encodes pictures as sixel, reads the bytes back with the tests' own decoder and compares the
 * result pixel by pixel with the indices and DAC the encoder was given. Both the intro's pictures
 * and made ones go through expect_exact, which works out the colours and selections to expect from
 * the picture itself. Further tests bound the output's size and check that a level survives its
 * percentage. Since the whole comparison rests on the decoder, it has a test of its own with
 * malformed input.
 */
#include "hosts/callers/sixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/helpers/intro_pictures.h"
#include "tests/helpers/sixel_decode.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

constexpr int width = 320, height = 200;

// Pictures of a whole run: the first frame, stars settling in, the text's pass, the fade.
constexpr uint32_t picture_numbers[] = {1, 42, 500, 937, 1873, 2001, 2032, 2050, 2063};
constexpr std::size_t picture_count = sizeof picture_numbers / sizeof picture_numbers[0];
const IntroPictures<picture_count>& intro_pictures() {
  static const auto pictures = take_intro_pictures(picture_numbers);
  return *pictures;
}

// Every pixel decoded in the six-bit levels of its DAC entry, the image exactly the VGA's size
// and shape, one register for each distinct colour on the pixels, each band choosing only the
// colours in it, once each.
void expect_exact(const vpc::Picture& picture, const std::string& label) {
  std::string out = "before";
  callers::encode_sixel(picture.indices, picture.dac, out);
  ASSERT_EQ(out.compare(0, 6, "before"), 0) << label << ": appends";
  const sixel_test::Image image = sixel_test::decode(out);
  ASSERT_TRUE(image.ok) << label << ": " << image.error;
  EXPECT_EQ(image.end, out.size()) << label << ": bytes after ST";
  // 320 by 200 filling a 4:3 screen makes a pixel 3/200 high and 4/320 wide, a ratio of 0.015 to
  // 0.0125, which is 6 to 5.
  EXPECT_EQ(image.aspect_numerator, 6) << label;
  EXPECT_EQ(image.aspect_denominator, 5) << label;
  EXPECT_EQ(image.raster_width, width) << label;
  EXPECT_EQ(image.raster_height, height) << label;
  ASSERT_EQ(image.width, width) << label << ": pixels set beyond the picture";
  ASSERT_EQ(image.height, height) << label << ": pixels set beyond the picture";
  ASSERT_GE(image.parameters.size(), 2u) << label;
  EXPECT_EQ(image.parameters[1], 1) << label << ": unset pixels kept, no background fill";

  // Packs the three levels into 18 bits, red uppermost, so that colours compare as one number. The
  // mask drops the DAC byte's top two bits: 0xFF, 0x40, 0x81 count as 63, 0, 1.
  auto colour = [&](int x, int y) {
    const uint8_t* c = picture.dac + 3 * picture.indices[y * width + x];
    return (c[0] & 63) << 12 | (c[1] & 63) << 6 | (c[2] & 63);
  };
  std::set<int> colours;
  int selections = 0;
  int wrong = 0;
  // A sixel band is six rows high. 200 rows make 33 full bands and a last one from row 198 with
  // two rows, hence the second bound on y below.
  for (int top = 0; top < height; top += 6) {
    std::set<int> in_band;
    for (int y = top; y < top + 6 && y < height; ++y) {
      for (int x = 0; x < width; ++x) in_band.insert(colour(x, y));
    }
    // A colour counts once for each band it appears in, whereas `colours` holds it once for the
    // picture: plain black gives 34 selections but one register.
    selections += static_cast<int>(in_band.size());
    colours.insert(in_band.begin(), in_band.end());
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      sixel_test::Percent p;
      if (!image.colour(x, y, p)) {
        // The count goes on past five while only the first five are reported, so a badly broken
        // picture doesn't flood the log and the total is still checked below.
        if (wrong++ < 5) ADD_FAILURE() << label << ": pixel " << x << ',' << y << " not drawn";
        continue;
      }
      const int decoded = callers::level_of_percent(p.r) << 12 |
                          callers::level_of_percent(p.g) << 6 | callers::level_of_percent(p.b);
      if (decoded != colour(x, y) && wrong++ < 5) {
        ADD_FAILURE() << label << ": pixel " << x << ',' << y << " is " << std::hex << decoded
                      << ", its DAC colour " << colour(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << label << ": pixels wrong";
  EXPECT_EQ(image.registers_defined, static_cast<int>(colours.size())) << label;
  EXPECT_EQ(image.selections, selections) << label;
}

TEST(Sixel, IntroPicturesDecodeExactly) {
  const auto& pictures = intro_pictures();
  for (std::size_t i = 0; i < picture_count; ++i) {
    ASSERT_TRUE(pictures.seen[i]) << picture_numbers[i];
    expect_exact(pictures.pictures[i], "picture " + std::to_string(picture_numbers[i]));
  }
}

TEST(Sixel, MadePicturesDecodeExactly) {
  struct Case {
    const char* name;
    std::function<void(vpc::Picture&)> make;
  };
  auto star = [](vpc::Picture& p, int x, int y, uint8_t entry) {
    p.indices[y * width + x] = entry;
  };
  const Case cases[] = {
      {"all black", [](vpc::Picture&) {}},
      {"every entry black but used",
       [](vpc::Picture& p) {
         // 7 shares no factor with 256, so the indices pass through all 256 entries; the DAC is
         // still zero, and one register must do for them all.
         for (int i = 0; i < width * height; ++i) p.indices[i] = static_cast<uint8_t>(i * 7);
       }},
      {"256 distinct colours",
       [](vpc::Picture& p) {
         for (int i = 0; i < width * height; ++i) {
           // The index wraps at 256, and a row of 320 holds every entry, so each band has to
           // choose all 256 colours.
           p.indices[i] = static_cast<uint8_t>(i % width + i / width * 3);
         }
         // Red and green alone tell the entries apart: red is the low six bits, green 0, 21, 42 or
         // 63 by the top two. Entry 200 gives 8, 63 and 23.
         for (int e = 0; e < 256; ++e) {
           p.dac[3 * e] = static_cast<uint8_t>(e & 63);
           p.dac[3 * e + 1] = static_cast<uint8_t>((e >> 6) * 21);
           p.dac[3 * e + 2] = static_cast<uint8_t>(63 - (e * 5 & 63));
         }
       }},
      {"a fade step: the default palette at 23 of 63, colours shared by entries",
       [](vpc::Picture& p) {
         // 64000 pixels by 250 give each of the 256 entries one stretch, the last index being
         // 63999 / 250 = 255. Stretches shorter than a row make colours change inside it.
         for (int i = 0; i < width * height; ++i) p.indices[i] = static_cast<uint8_t>(i / 250);
         for (uint32_t c = 0; c < vpc::dac_bytes; ++c) {
           p.dac[c] = static_cast<uint8_t>(vpc::default_graphics_palette[c] * 23 / 63);
         }
       }},
      {"stars at the bands' edges and the picture's corners",
       [&](vpc::Picture& p) {
         for (int e = 1; e < 16; ++e) {
           p.dac[3 * e] = p.dac[3 * e + 1] = p.dac[3 * e + 2] = static_cast<uint8_t>(e * 4 + 3);
         }
         // Rows 5 and 6, 11 and 12, 191 and 192, 197 and 198 lie on the two sides of a band's
         // edge; 198 and 199 are the short last band.
         const int rows[] = {0, 5, 6, 11, 12, 191, 192, 197, 198, 199};
         int e = 1;
         for (int y : rows) {
           star(p, 0, y, static_cast<uint8_t>(e));
           star(p, width - 1, y, static_cast<uint8_t>(e % 15 + 1));
           star(p, 100 + y % 7, y, static_cast<uint8_t>((e + 3) % 15 + 1));
           e = e % 15 + 1;
         }
         // Neighbours of another colour, above and below a band's edge.
         star(p, 160, 5, 2);
         star(p, 160, 6, 3);
       }},
      {"the same colour under two entries, and DAC bytes with bits above the six",
       [](vpc::Picture& p) {
         for (int i = 0; i < width * height; ++i) p.indices[i] = static_cast<uint8_t>(i % 3);
         const uint8_t dac[] = {10, 20, 30, 10, 20, 30, 0xFF, 0x40, 0x81};
         std::memcpy(p.dac, dac, sizeof dac);
       }},
      {"long runs and short ones alternating",
       [](vpc::Picture& p) {
         for (int i = 0; i < width * height; ++i) {
           const int x = i % width;
           p.indices[i] = static_cast<uint8_t>(x < 200 ? 1 : x % 2 ? 2 : 3);
         }
         std::memcpy(p.dac, vpc::default_graphics_palette, vpc::dac_bytes);
       }},
  };
  for (const Case& c : cases) {
    auto picture = std::make_unique<vpc::Picture>();
    std::memset(picture.get(), 0, sizeof *picture);
    c.make(*picture);
    expect_exact(*picture, c.name);
  }
}

// A black screen is what most of the intro's sixels show: runs must keep it small.
TEST(Sixel, RunsAreCompressed) {
  auto picture = std::make_unique<vpc::Picture>();
  std::memset(picture.get(), 0, sizeof *picture);
  std::string out;
  callers::encode_sixel(picture->indices, picture->dac, out);
  // 34 bands at ten bytes each and 40 for what surrounds them: 380 bytes, little more than the 320
  // sixels a single band would take without repeats.
  EXPECT_LT(out.size(), 34u * 10 + 40) << out;

  // A picture's last column drawn once, the columns before it skipped as a run, the ones after
  // it sent as nothing.
  picture->indices[50 * width + 300] = 1;
  // Byte 3 is entry 1's red. The pixel is at column 300, so a run of 300 empty sixels covers
  // columns 0 to 299 before it.
  picture->dac[3] = 63;
  out.clear();
  callers::encode_sixel(picture->indices, picture->dac, out);
  EXPECT_NE(out.find("#1!300"), std::string::npos) << out;
}

TEST(Sixel, LevelsSurviveTheirPercentages) {
  std::set<int> percentages;
  for (int level = 0; level < 64; ++level) {
    const int percent = callers::sixel_percent(level);
    EXPECT_EQ(callers::level_of_percent(percent), level);
    percentages.insert(percent);
  }
  // Two levels sharing a percentage could not both be recovered, so all 64 must differ.
  EXPECT_EQ(percentages.size(), 64u);
  EXPECT_EQ(callers::sixel_percent(0), 0);
  EXPECT_EQ(callers::sixel_percent(63), 100);
}

// The decoder every sixel test leans on refuses what it does not understand rather than draw it.
TEST(SixelDecoder, RefusesWhatIsNotAPlainImage) {
  struct Case {
    const char* bytes;
    bool ok;
  };
  const Case cases[] = {
      {"\x1BPq#0;2;100;0;0~\x1B\\", true},
      {"\x1BPq~\x1B\\", false},                      // a sixel before any colour
      {"\x1BPq#1~\x1B\\", false},                    // a colour never defined
      {"\x1BPq#0;1;120;50;50~\x1B\\", false},        // HLS
      {"\x1BPq#0;2;101;0;0~\x1B\\", false},          // above 100 percent
      {"\x1BPq#0;2;1;0;0#0;2;2;0;0~\x1B\\", false},  // defined twice
      {"\x1BPq#0;2;1;0;0~", false},                  // no ST
      {"\x1BPq#0;2;1;0;0!~\x1B\\", false},           // a repeat with no count
      {"\x1BPq#0;2;1;0;0!99999~\x1B\\", false},      // too wide
      {"\x1BPq#0;2;1;0;0~\"1;1;2;2\x1B\\", false},   // raster attributes after sixels
      {"\x1BPp\x1B\\", false},                       // not sixel
  };
  for (const Case& c : cases) {
    const sixel_test::Image image = sixel_test::decode(c.bytes);
    EXPECT_EQ(image.ok, c.ok) << image.error << " for " << std::string(c.bytes).substr(1);
  }
  // N is rows 0 to 3; after the new line, @ is row 6.
  const sixel_test::Image image = sixel_test::decode("\x1BPq\"1;1;3;7#0;2;0;50;100!2N-$@\x1B\\");
  ASSERT_TRUE(image.ok) << image.error;
  // Width 3 comes from the raster attributes, as !2N draws only columns 0 and 1; column 2 has to
  // stay unset, which pixel gives as -1.
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 7);
  EXPECT_EQ(image.pixel(1, 3), 0);
  EXPECT_EQ(image.pixel(1, 4), -1);
  EXPECT_EQ(image.pixel(2, 0), -1);
  EXPECT_EQ(image.pixel(0, 6), 0);
  EXPECT_EQ(image.registers[0], (sixel_test::Percent{0, 50, 100}));
}

}  // namespace
