// The GIF writer read back by a decoder written from the GIF89a rules alone, so that a mismatch
// in the LZW code widths or the table resets shows here, under the sanitizers too.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "hosts/capture/sink.h"
#include "support/upscale.h"
#include "tests/helpers/area_average.h"

namespace capture {
namespace {

struct Image {
  uint32_t width = 0, height = 0;
  uint32_t delay_cs = 0;
  bool local_palette = false;
  std::vector<uint8_t> palette;  // 768 bytes, the table this image is shown with
  std::vector<uint8_t> indices;
};

std::vector<uint8_t> lzw_decode(const std::vector<uint8_t>& data, int minimum_bits) {
  const uint32_t clear = 1u << minimum_bits, end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(clear + 2, {});
    for (uint32_t i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  std::vector<uint8_t> out, previous;
  uint32_t bits = minimum_bits + 1, accumulator = 0, held = 0;
  std::size_t at = 0;
  while (true) {
    while (held < bits && at < data.size()) {
      accumulator |= uint32_t{data[at++]} << held;
      held += 8;
    }
    if (held < bits) break;
    const uint32_t code = accumulator & ((1u << bits) - 1);
    accumulator >>= bits;
    held -= bits;
    if (code == clear) {
      reset();
      bits = minimum_bits + 1;
      previous.clear();
      continue;
    }
    if (code == end) return out;
    std::vector<uint8_t> string;
    if (code < table.size()) {
      string = table[code];
    } else if (code == table.size() && !previous.empty()) {
      string = previous;
      string.push_back(previous[0]);
    } else {
      ADD_FAILURE() << "code " << code << " with " << table.size() << " strings";
      return out;
    }
    if (!previous.empty() && table.size() < 4096) {
      previous.push_back(string[0]);
      table.push_back(previous);
    }
    out.insert(out.end(), string.begin(), string.end());
    previous = string;
    if (table.size() == (1u << bits) && bits < 12) ++bits;
  }
  ADD_FAILURE() << "no end code";
  return out;
}

// The GIF's images; loops_marked counts its loop extensions, comment gets its comments' text.
std::vector<Image> read_gif(const std::string& path, uint32_t& loops_marked,
                            std::string* comment = nullptr) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Image> images;
  EXPECT_GE(d.size(), 13u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 6), "GIF89a");
  std::vector<uint8_t> global;
  std::size_t p = 13;
  if (d[10] & 0x80) {
    global.assign(d.begin() + 13, d.begin() + 13 + 768);
    p += 768;
  }
  uint32_t delay = 0;
  loops_marked = 0;
  while (p < d.size() && d[p] != 0x3b) {
    if (d[p] == 0x21) {
      if (d[p + 1] == 0xf9) delay = d[p + 4] | d[p + 5] << 8;
      if (d[p + 1] == 0xff && std::string(d.begin() + p + 3, d.begin() + p + 14) == "NETSCAPE2.0") {
        ++loops_marked;
      }
      const bool commented = d[p + 1] == 0xfe;
      p += 2;
      for (; d[p]; p += d[p] + 1) {
        if (commented && comment) comment->append(d.begin() + p + 1, d.begin() + p + 1 + d[p]);
      }
      ++p;
      continue;
    }
    EXPECT_EQ(d[p], 0x2c);
    Image image;
    image.width = d[p + 5] | d[p + 6] << 8;
    image.height = d[p + 7] | d[p + 8] << 8;
    image.local_palette = d[p + 9] & 0x80;
    p += 10;
    image.palette = global;
    if (image.local_palette) {
      image.palette.assign(d.begin() + p, d.begin() + p + 768);
      p += 768;
    }
    const int minimum_bits = d[p++];
    std::vector<uint8_t> data;
    while (d[p]) {
      data.insert(data.end(), d.begin() + p + 1, d.begin() + p + 1 + d[p]);
      p += d[p] + 1;
    }
    ++p;
    image.indices = lzw_decode(data, minimum_bits);
    image.delay_cs = delay;
    images.push_back(std::move(image));
  }
  EXPECT_LT(p, d.size()) << "no trailer";
  return images;
}

TEST(Gif, EveryShownPictureDecodesToItsIndicesWithItsPalette) {
  const std::string path = testing::TempDir() + "/capture_gif_test.gif";
  std::string error;
  auto sink = open_gif(path, 1, "", error);
  ASSERT_TRUE(sink) << error;

  // Noise fills the string table many times over; black and then a changed palette follow.
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> pictures(6, std::vector<uint8_t>(64000));
  std::vector<std::vector<uint8_t>> dacs(6, std::vector<uint8_t>(768));
  for (int n = 0; n < 6; ++n) {
    for (auto& index : pictures[n]) index = n < 2 ? random() % 256 : (n < 4 ? 0 : random() % 3);
    for (int i = 0; i < 768; ++i) dacs[n][i] = n < 4 ? i % 64 : (i * 7) % 64;
    ASSERT_TRUE(sink->add({320, 200, pictures[n].data(), dacs[n].data()}, error)) << error;
  }
  ASSERT_TRUE(sink->finish(error)) << error;

  uint32_t loops = 0;
  std::vector<Image> images = read_gif(path, loops);
  std::remove(path.c_str());
  EXPECT_EQ(loops, 1u);
  ASSERT_EQ(images.size(), 3u);  // pictures 0, 2 and 4
  for (std::size_t k = 0; k < images.size(); ++k) {
    const std::vector<uint8_t>& picture = pictures[2 * k];
    const Image& image = images[k];
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    ASSERT_EQ(image.indices.size(), 320u * 240u) << k;
    for (uint32_t y = 0; y < 240; ++y) {
      const uint32_t source_row = static_cast<uint32_t>((y + 0.5) * 200 / 240);
      for (uint32_t x = 0; x < 320; ++x) {
        ASSERT_EQ(image.indices[y * 320 + x], picture[source_row * 320 + x]) << k << " " << x;
      }
    }
    for (int i = 0; i < 768; ++i) {
      const uint8_t v = dacs[2 * k][i];
      ASSERT_EQ(image.palette[i], (v << 2) | (v >> 4)) << k << " " << i;
    }
    EXPECT_EQ(image.local_palette, k == 2) << "a table of its own only where the palette changed";
    EXPECT_TRUE(image.delay_cs == 2 || image.delay_cs == 3) << image.delay_cs;
  }
}

// A picture larger than the GIF, as the end screen is at scale 1: averaged down, and its own table
// exactly the colours that gives. Grey lines on black give a few greys; a picture whose average
// has more colours than a table holds is taken pixel by pixel instead, in the DAC's colours.
TEST(Gif, APictureLargerThanTheGifIsAveragedIntoColoursOfItsOwn) {
  std::vector<uint8_t> dac(768);
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i * 5 % 64);
  dac[0] = dac[1] = dac[2] = 0;
  dac[7 * 3] = dac[7 * 3 + 1] = dac[7 * 3 + 2] = 42;  // light grey
  std::mt19937 random(11);
  std::vector<uint8_t> text(640 * 400), noise(640 * 400);
  for (uint32_t i = 0; i < text.size(); ++i) {
    text[i] = (i / 640 % 16 == 13 || i % 640 % 8 == 2) ? 7 : 0;  // underlines and strokes
    noise[i] = static_cast<uint8_t>(random());
  }
  const std::string path = testing::TempDir() + "/capture_gif_filtered.gif";
  std::string error;
  auto sink = open_gif(path, 1, "", error);
  ASSERT_TRUE(sink) << error;
  for (const std::vector<uint8_t>* picture : {&text, &text, &noise}) {
    ASSERT_TRUE(sink->add({640, 400, picture->data(), dac.data()}, error)) << error;
  }
  ASSERT_TRUE(sink->finish(error)) << error;
  uint32_t loops = 0;
  std::vector<Image> images = read_gif(path, loops);
  std::remove(path.c_str());
  ASSERT_EQ(images.size(), 2u);  // pictures 0 and 2

  std::vector<uint8_t> rgb(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = vpc::widen_six_bits(dac[text[i] * 3 + c]);
  }
  const std::vector<uint8_t> want = area_average::scaled(rgb, 640, 400, 320, 240);
  const Image& averaged = images[0];
  ASSERT_EQ(averaged.indices.size(), 320u * 240u);
  std::set<uint8_t> used;
  for (std::size_t i = 0; i < averaged.indices.size(); ++i) {
    used.insert(averaged.indices[i]);
    for (int c = 0; c < 3; ++c) {
      ASSERT_LE(std::abs(averaged.palette[3 * averaged.indices[i] + c] - want[3 * i + c]), 1)
          << "pixel " << i % 320 << "," << i / 320;
    }
  }
  // Every entry used is a different colour: the table is the colours present, nothing more.
  std::set<std::vector<uint8_t>> colours;
  for (uint8_t index : used) {
    colours.insert(
        {averaged.palette.begin() + 3 * index, averaged.palette.begin() + 3 * index + 3});
  }
  EXPECT_EQ(colours.size(), used.size());
  EXPECT_GT(used.size(), 2u) << "nothing in between black and grey: not averaged";

  const Image& nearest = images[1];
  for (uint32_t y = 0; y < 240; ++y) {
    const uint32_t row = support::nearest_source(y, 400, 240);
    for (uint32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(nearest.indices[y * 320 + x], noise[row * 640 + 2 * x + 1]) << x << "," << y;
    }
  }
  for (int i = 0; i < 768; ++i) ASSERT_EQ(nearest.palette[i], vpc::widen_six_bits(dac[i])) << i;
}

// The title as the file's comment, in sub-blocks of at most 255 bytes, ahead of the first image;
// none without one. The pictures read the same either way.
TEST(Gif, TheTitleIsTheComment) {
  std::vector<uint8_t> picture(64000, 1), dac(768, 20);
  const std::string long_title = std::string(300, 'x') + " \u2591";
  for (const std::string& title :
       {std::string(), std::string("Neon \u2591 caf\u00e9"), long_title}) {
    SCOPED_TRACE(title);
    const std::string path = testing::TempDir() + "/capture_gif_titled.gif";
    std::string error;
    auto sink = open_gif(path, 1, title, error);
    ASSERT_TRUE(sink) << error;
    ASSERT_TRUE(sink->add({320, 200, picture.data(), dac.data()}, error)) << error;
    ASSERT_TRUE(sink->finish(error)) << error;
    uint32_t loops = 0;
    std::string comment;
    std::vector<Image> images = read_gif(path, loops, &comment);
    std::remove(path.c_str());
    EXPECT_EQ(comment, title);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].indices, std::vector<uint8_t>(320 * 240, 1));
  }
}

TEST(Format, FollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    std::optional<Format> format;
  };
  for (Case c :
       {Case{"a.mkv", Format::mkv}, Case{"dir.x/A.MP4", Format::mp4}, Case{"a.webm", Format::webm},
        Case{"a.Gif", Format::gif}, Case{"shot.png", Format::png}, Case{"a.avi", std::nullopt},
        Case{"mkv", std::nullopt}, Case{"dir.mkv/file", std::nullopt},
        Case{"a.mkv.part", std::nullopt}}) {
    EXPECT_EQ(format_from_path(c.path), c.format) << c.path;
  }
}

}  // namespace
}  // namespace capture
