// Judges a screenshot of the window, for the test under Xvfb.
//
//   window_frame_match SHOT.png DIR FIRST LAST
//     The screenshot is exactly one of the headless frames DIR/FIRST.png .. DIR/LAST.png shown at
//     4:3: the output pixel nearest the middle of each picture pixel's block has that pixel's
//     colour, and every output pixel lies between the colours of the picture pixels within half a
//     picture pixel of its centre (sharp, nothing from further away). Prints the frame's number.
//   window_frame_match --end-screen SHOT.png
//     The screenshot shows the end screen: light grey text on black, in rows 2 to 17 and the
//     cursor's cell at row 19, column 1, and nowhere else.
//   window_frame_match --averaged SHOT.png TEXT.png
//     The screenshot, smaller than the text screen, is TEXT.png (the 640 x 400 text screen as the
//     window drew it, from Ctrl+F5) area-averaged in linear light to the picture's size at 4:3,
//     within the rounding of one level, with black bars around it.
//
// Exit code 0 when it does, 1 with the reason on standard error when it does not.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/helpers/area_average.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (y * width + x); }
};

bool load(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr);
  png_image_free(&png);
  return ok;
}

// The output pixel whose centre is nearest the middle of picture pixel i's block.
int middle_of(int i, int picture, int output) {
  return static_cast<int>((2 * int64_t{i} + 1) * output / (2 * int64_t{picture}));
}

// The picture pixels within half a picture pixel of output pixel o's centre: first and last.
void neighbours(int o, int output, int picture, int& first, int& last) {
  // Centre in picture units: (o + 0.5) * picture / output; +- 0.5, in units of 1 / (2 * output).
  int64_t centre = (2 * int64_t{o} + 1) * picture;  // doubled
  first = static_cast<int>(std::max<int64_t>(0, (centre - output) / (2 * output)));
  last = static_cast<int>(std::min<int64_t>(picture - 1, (centre + output) / (2 * output)));
}

struct Verdict {
  bool matches = false;
  long wrong = 0;
  std::string first_wrong;
};

Verdict compare(const Image& shot, const Image& frame) {
  Verdict v;
  char where[160];
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      int sx = middle_of(x, frame.width, shot.width);
      int sy = middle_of(y, frame.height, shot.height);
      const uint8_t* want = frame.at(x, y);
      const uint8_t* got = shot.at(sx, sy);
      if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
        if (v.wrong++ == 0) {
          std::snprintf(where, sizeof where,
                        "picture pixel %d,%d is %02x%02x%02x, the window's %d,%d %02x%02x%02x", x,
                        y, want[0], want[1], want[2], sx, sy, got[0], got[1], got[2]);
          v.first_wrong = where;
        }
      }
    }
  }
  if (v.wrong) return v;
  for (int sy = 0; sy < shot.height; ++sy) {
    int y0, y1;
    neighbours(sy, shot.height, frame.height, y0, y1);
    for (int sx = 0; sx < shot.width; ++sx) {
      int x0, x1;
      neighbours(sx, shot.width, frame.width, x0, x1);
      const uint8_t* got = shot.at(sx, sy);
      for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) {
            low = std::min<int>(low, frame.at(x, y)[c]);
            high = std::max<int>(high, frame.at(x, y)[c]);
          }
        }
        if (got[c] < low || got[c] > high) {
          if (v.wrong++ == 0) {
            std::snprintf(where, sizeof where,
                          "the window's pixel %d,%d is not between picture pixels %d..%d, %d..%d",
                          sx, sy, x0, x1, y0, y1);
            v.first_wrong = where;
          }
          break;
        }
      }
    }
  }
  v.matches = v.wrong == 0;
  return v;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "window_frame_match: %s\n", why.c_str());
  return 1;
}

int match_frames(const std::string& shot_path, const std::string& directory, int first, int last) {
  Image shot;
  if (!load(shot_path, shot)) return fail("cannot read " + shot_path);
  if (shot.width * 3 != shot.height * 4) {
    return fail("the window is " + std::to_string(shot.width) + " x " +
                std::to_string(shot.height) + ", not 4:3");
  }
  long fewest = -1;
  int best = 0;
  std::string best_wrong;
  for (int n = first; n <= last; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%05d.png", n);
    Image frame;
    if (!load(directory + name, frame)) return fail("cannot read frame " + std::string(name));
    Verdict v = compare(shot, frame);
    if (v.matches) {
      std::printf("%d\n", n);
      return 0;
    }
    if (fewest < 0 || v.wrong < fewest) {
      fewest = v.wrong;
      best = n;
      best_wrong = v.first_wrong;
    }
  }
  return fail("no frame from " + std::to_string(first) + " to " + std::to_string(last) +
              " matches; nearest " + std::to_string(best) + " with " + std::to_string(fewest) +
              " pixels wrong, first: " + best_wrong);
}

int check_end_screen(const std::string& shot_path) {
  Image shot;
  if (!load(shot_path, shot)) return fail("cannot read " + shot_path);
  // 80 x 25 cells of 8 x 16; below twice that size the rows' edges blend, so a lit line may
  // spill one line into its neighbour.
  constexpr int cell_width = 8, cell_height = 16;
  constexpr int wide = 80 * cell_width, high = 25 * cell_height;
  long lit = 0;
  for (int y = 0; y < high; ++y) {
    for (int x = 0; x < wide; ++x) {
      const uint8_t* p = shot.at(middle_of(x, wide, shot.width), middle_of(y, high, shot.height));
      if (p[0] != p[1] || p[1] != p[2] || p[0] > 0xAA) {
        return fail("a colour other than light grey, black and the greys between");
      }
      if (p[0] == 0) continue;
      bool text = y >= 1 * cell_height - 1 && y <= 17 * cell_height;
      bool cursor = y >= 18 * cell_height - 1 && y <= 19 * cell_height && x < cell_width;
      if (!text && !cursor) {
        return fail("something lit at row " + std::to_string(y / cell_height + 1) + ", column " +
                    std::to_string(x / cell_width + 1));
      }
      lit += text && p[0] == 0xAA;
    }
  }
  // The credits line, the logo and the number take thousands of lit pixels.
  if (lit < 2000) return fail("only " + std::to_string(lit) + " lit pixels of text");
  return 0;
}

int check_averaged(const std::string& shot_path, const std::string& text_path) {
  Image shot, text;
  if (!load(shot_path, shot)) return fail("cannot read " + shot_path);
  if (!load(text_path, text)) return fail("cannot read " + text_path);
  // The picture's place: the largest 4:3 rectangle in the window, centred, as the window puts it.
  int width = shot.width, height = (shot.width * 3 + 2) / 4;
  if (height > shot.height) {
    height = shot.height;
    width = (shot.height * 4 + 1) / 3;
  }
  if (width >= text.width && height >= text.height) {
    return fail("the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                ", not smaller than the text screen");
  }
  const int left = (shot.width - width) / 2, top = (shot.height - height) / 2;
  const std::vector<uint8_t> want =
      area_average::scaled(text.rgb, text.width, text.height, width, height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= left && x < left + width && y >= top && y < top + height;
      const uint8_t* got = shot.at(x, y);
      for (int c = 0; c < 3; ++c) {
        const int expected =
            inside ? want[3 * (static_cast<std::size_t>(y - top) * width + (x - left)) + c] : 0;
        if (std::abs(got[c] - expected) > 1) {
          return fail("the window's pixel " + std::to_string(x) + "," + std::to_string(y) +
                      " component " + std::to_string(c) + " is " + std::to_string(got[c]) +
                      ", the text screen averaged down " + std::to_string(expected));
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 2 && a[0] == "--end-screen") return check_end_screen(a[1]);
  if (a.size() == 3 && a[0] == "--averaged") return check_averaged(a[1], a[2]);
  if (a.size() == 4) return match_frames(a[0], a[1], std::stoi(a[2]), std::stoi(a[3]));
  return fail(
      "usage: SHOT.png DIR FIRST LAST | --end-screen SHOT.png | --averaged SHOT.png TEXT.png");
}
