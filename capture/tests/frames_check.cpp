// Checks a decoded recording against the intro itself: reads RGB24 frames from standard input
// (ffmpeg -f rawvideo -pix_fmt rgb24 -) and runs the intro headless beside them. Each picture the
// intro shows must come back pixel for pixel, every pixel repeated SCALE x SCALE; then the end
// screen must follow, held about three seconds, in the text mode's black and light grey, with the
// cursor blinking under row 19.
//
// Usage: korvel_capture_frames_check FRAMES SCALE < frames.rgb

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "headless/png.h"
#include "headless/run.h"

namespace {

uint32_t scale = 0;
uint32_t width = 0;
uint32_t height = 0;
std::vector<uint8_t> frame;
uint32_t frames_read = 0;

bool read_frame() {
  if (std::fread(frame.data(), 1, frame.size(), stdin) != frame.size()) return false;
  ++frames_read;
  return true;
}

const uint8_t* pixel(uint32_t x, uint32_t y) {
  return frame.data() + (y * width + x) * 3;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "FAIL: %s\n", message.c_str());
  std::exit(1);
}

void compare_with_picture(uint32_t number) {
  if (!read_frame()) fail("the video ends before picture " + std::to_string(number));
  const vpc::Machine& pc = vpc::machine;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t index = pc.graphics_memory[(y / scale) * vpc::screen_width + x / scale];
      const uint8_t* got = pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = headless::widen_six_bits(pc.dac[index * 3 + c]);
        if (got[c] != want) {
          fail("picture " + std::to_string(number) + ", pixel " + std::to_string(x) + "," +
               std::to_string(y) + ", component " + std::to_string(c) + ": " +
               std::to_string(got[c]) + " instead of " + std::to_string(want));
        }
      }
    }
  }
}

bool is(const uint8_t* rgb, uint8_t r, uint8_t g, uint8_t b) {
  return rgb[0] == r && rgb[1] == g && rgb[2] == b;
}

// Text rows as the video shows them: 25 rows of 16 lines in a 400-line screen.
bool grey_in_text_row(uint32_t row, uint32_t first_line = 0, uint32_t lines = 16) {
  for (uint32_t y = (row * 16 + first_line) * height / 400;
       y < (row * 16 + first_line + lines) * height / 400; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (is(pixel(x, y), 0xaa, 0xaa, 0xaa)) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: korvel_capture_frames_check FRAMES SCALE < frames.rgb");
  headless::Script script;
  script.esc_frame = static_cast<uint32_t>(std::atoi(argv[1]));
  scale = static_cast<uint32_t>(std::atoi(argv[2]));
  width = vpc::screen_width * scale;
  height = vpc::screen_height * scale;
  frame.resize(std::size_t{width} * height * 3);

  headless::Observers observers;
  uint32_t pictures = 0;
  observers.picture = [&](vpc::Moment, uint32_t number) {
    compare_with_picture(number);
    pictures = number;
  };
  headless::run(script, observers);
  if (pictures != script.esc_frame + 64) fail("the intro showed an unexpected number of pictures");

  uint32_t held = 0;
  while (read_frame()) {
    for (uint32_t i = 0; i < width * height; ++i) {
      const uint8_t* rgb = frame.data() + i * 3;
      if (!is(rgb, 0, 0, 0) && !is(rgb, 0xaa, 0xaa, 0xaa)) {
        fail("end screen frame " + std::to_string(held) +
             " has a colour other than black and "
             "light grey");
      }
    }
    if (!grey_in_text_row(1)) fail("the credits line is not on row 2");
    if (grey_in_text_row(0) || grey_in_text_row(17)) fail("rows 1 and 18 are not empty");
    // The cursor: an underline at row 19, column 1, on for 16 frames, off for 16.
    const bool cursor = grey_in_text_row(18, 13, 2);
    if (cursor != (held % 32 < 16))
      fail("the cursor does not blink in frame " + std::to_string(held));
    if (grey_in_text_row(18, 0, 13) || grey_in_text_row(19)) fail("text below the end screen");
    ++held;
  }
  const uint32_t total = pictures + held;
  if (held < 210 || held > 211 || total % 2 != 0) {
    fail("the end screen is held " + std::to_string(held) + " frames, not three seconds");
  }
  std::printf("%u pictures and %u end screen frames match\n", pictures, held);
  return 0;
}
