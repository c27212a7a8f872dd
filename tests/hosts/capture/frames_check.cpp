// Checks a decoded recording against the intro itself: reads RGB24 frames from standard input
// (ffmpeg -f rawvideo -pix_fmt rgb24 -) and runs the intro headless beside them. Each picture the
// intro shows must come back pixel for pixel after the nearest-neighbour upscale: for video every
// pixel SCALE x SCALE; for a GIF every second picture, 320 x 240 times SCALE. Then the end screen
// must follow, held about three seconds, in the text mode's black and light grey, with the cursor
// blinking under row 19. Where the frame is smaller than the 640 x 400 text screen (--scale 1),
// each end screen frame must instead be the text screen as drawn, cursor on or off as it blinks,
// area-averaged in linear light to the frame's size, within the rounding of one level. A PNG
// screenshot is the last intro frame alone, at the GIF's size.
//
// With --intro FILE the intro is the board's own from that content file, and its end screen,
// whatever its colours, must be the text screen as drawn, cursor and blinking characters on or off
// as they blink, each frame pixel the text screen's pixel under its centre (frames at least
// 640 x 400).
//
// Usage: korvel_capture_frames_check FRAMES SCALE [gif|png] [--intro FILE] < frames.rgb

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "support/png.h"
#include "support/text_screen.h"
#include "tests/helpers/area_average.h"

namespace {

uint32_t scale = 0;
uint32_t step = 1;  // every picture, or every second one in a GIF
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
      // The source pixel under the centre of this one.
      const uint32_t row = static_cast<uint32_t>((y + 0.5) * vpc::screen_height / height);
      const uint8_t index = pc.graphics_memory[row * vpc::screen_width + x / scale];
      const uint8_t* got = pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = vpc::widen_six_bits(pc.dac[index * 3 + c]);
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

// Whether a line of the text screen (25 rows of 16 lines) shows any light grey, looking at every
// frame row whose centre falls on one of the given lines of that text row.
bool grey_in_text_row(uint32_t row, uint32_t first_line = 0, uint32_t lines = 16) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t line = static_cast<uint32_t>((y + 0.5) * 400 / height);
    if (line < row * 16 + first_line || line >= row * 16 + first_line + lines) continue;
    for (uint32_t x = 0; x < width; ++x) {
      if (is(pixel(x, y), 0xaa, 0xaa, 0xaa)) return true;
    }
  }
  return false;
}

// The end screen as the frame should show it when smaller than the text screen: drawn, then
// averaged down, once with the cursor and once without.
std::vector<uint8_t> filtered_text_screen(bool cursor) {
  support::ConsoleFont font;
  std::string error;
  if (!support::load_any_console_font(font, error)) fail("no console font: " + error);
  std::vector<uint8_t> indices(support::pixels_wide * support::pixels_high);
  support::draw_text_screen(vpc::machine, font, cursor, indices.data());
  std::vector<uint8_t> rgb(indices.size() * 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = vpc::widen_six_bits(vpc::machine.dac[indices[i] * 3 + c]);
  }
  return area_average::scaled(rgb, support::pixels_wide, support::pixels_high,
                              static_cast<int>(width), static_cast<int>(height));
}

void compare_with_filtered(const std::vector<uint8_t>& want, uint32_t held) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::abs(int{frame[i]} - int{want[i]}) > 1) {
      const std::size_t pixel = i / 3;
      fail("end screen frame " + std::to_string(held) + ", pixel " + std::to_string(pixel % width) +
           "," + std::to_string(pixel / width) + ", component " + std::to_string(i % 3) + ": " +
           std::to_string(frame[i]) + " instead of " + std::to_string(want[i]) +
           ", the text screen averaged down");
    }
  }
}

// The end screen frame as the text screen drawn in this state of the blinking.
void compare_with_text_screen(const support::ConsoleFont& font, uint32_t shown, uint32_t held) {
  std::vector<uint8_t> indices(support::pixels_wide * support::pixels_high);
  support::draw_text_screen(vpc::machine, font, support::cursor_shown(shown), indices.data(),
                            support::blinking_shown(shown));
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t line = static_cast<uint32_t>((y + 0.5) * support::pixels_high / height);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t column = static_cast<uint32_t>((x + 0.5) * support::pixels_wide / width);
      const uint8_t index = indices[line * support::pixels_wide + column];
      for (int c = 0; c < 3; ++c) {
        if (pixel(x, y)[c] != vpc::widen_six_bits(vpc::machine.dac[index * 3 + c])) {
          fail("end screen frame " + std::to_string(held) + ", pixel " + std::to_string(x) + "," +
               std::to_string(y) + " is not the text screen's");
        }
      }
    }
  }
}

// Points the intro at the board's content, kept for the whole run.
content::BuiltTables board;
void use_board(const std::string& path) {
  std::string error;
  if (!make::load_content_file(path, board, error)) fail(error);
  intro_table = content::intro_table_of(board);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: korvel_capture_frames_check FRAMES SCALE [gif|png] [--intro FILE]";
  const bool own_intro = argc >= 5 && std::string(argv[argc - 2]) == "--intro";
  if (own_intro) {
    use_board(argv[argc - 1]);
    argc -= 2;
  }
  const std::string kind = argc == 4 ? argv[3] : "video";
  if (argc < 3 || argc > 4 || (kind != "video" && kind != "gif" && kind != "png")) fail(usage);
  headless::Script script;
  script.esc_frame = static_cast<uint32_t>(std::atoi(argv[1]));
  scale = static_cast<uint32_t>(std::atoi(argv[2]));
  const bool gif = kind == "gif";
  const bool png = kind == "png";
  step = gif ? 2 : 1;
  width = vpc::screen_width * scale;
  height = gif || png ? 240 * scale : vpc::screen_height * scale;
  frame.resize(std::size_t{width} * height * 3);

  headless::Observers observers;
  uint32_t pictures = 0;
  observers.picture = [&](vpc::Moment, uint32_t number) {
    if (png ? number == script.esc_frame : (number - 1) % step == 0) compare_with_picture(number);
    pictures = number;
  };
  headless::run(script, observers);
  if (pictures != script.esc_frame + 64) fail("the intro showed an unexpected number of pictures");

  if (png) {
    if (read_frame()) fail("a screenshot of more than one frame");
    std::printf("the screenshot is frame %u\n", script.esc_frame);
    return 0;
  }
  const bool shrunk = width < support::pixels_wide || height < support::pixels_high;
  std::vector<uint8_t> with_cursor, without_cursor;
  if (shrunk) {
    with_cursor = filtered_text_screen(true);
    without_cursor = filtered_text_screen(false);
  }
  support::ConsoleFont font;
  std::string error;
  if (own_intro && shrunk) fail("a board's end screen is checked at 640 x 400 or larger");
  if (own_intro && !support::load_any_console_font(font, error)) fail("no console font: " + error);
  uint32_t held = 0;  // end screen frames read
  while (read_frame()) {
    // Which picture of the end screen this is: a GIF shows those at even places in the whole.
    const uint32_t shown = gif ? 2 * held + pictures % 2 : held;
    if (own_intro) {
      compare_with_text_screen(font, shown, held);
      ++held;
      continue;
    }
    if (shrunk) {
      compare_with_filtered(shown % 32 < 16 ? with_cursor : without_cursor, held);
      ++held;
      continue;
    }
    for (uint32_t i = 0; i < width * height; ++i) {
      const uint8_t* rgb = frame.data() + i * 3;
      if (!is(rgb, 0, 0, 0) && !is(rgb, 0xaa, 0xaa, 0xaa)) {
        fail("end screen frame " + std::to_string(held) +
             " has a colour other than black and light grey");
      }
    }
    if (!grey_in_text_row(1)) fail("the credits line is not on row 2");
    if (grey_in_text_row(0) || grey_in_text_row(17)) fail("rows 1 and 18 are not empty");
    // The cursor: an underline at row 19, column 1, on for 16 frames, off for 16.
    const bool cursor = grey_in_text_row(18, 13, 2);
    if (cursor != (shown % 32 < 16)) {
      fail("the cursor does not blink in frame " + std::to_string(held));
    }
    if (grey_in_text_row(18, 0, 13) || grey_in_text_row(19)) fail("text below the end screen");
    ++held;
  }
  // Three seconds are 210 frames; one more where that makes the whole even, for the GIF.
  const bool three_seconds =
      gif ? held == 105 : (held == 210 || held == 211) && (pictures + held) % 2 == 0;
  if (!three_seconds) fail("the end screen is held " + std::to_string(held) + " frames");
  std::printf("%u pictures and %u end screen frames match\n", pictures, held);
  return 0;
}
