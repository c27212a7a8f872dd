#pragma once

// The command line of korvel-intro.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_options.h"
#include "hosts/window/window_options.h"

namespace app {

// Ten hours of intro at 70 frames a second; with --dump, headless::max_dumped_frames.
constexpr uint32_t max_frames = 2'500'000;

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool term = false;        // --term: in the terminal on standard output
  bool sound = false;       // --sound: the terminal plays a board's tune (the window's --mute
                            // is window.mute)
  headless::Script script;  // --frames and --keys
  std::optional<std::string> dump_directory;
  window::WindowOptions window;  // without --headless: --fullscreen, --scale, --square-pixels
  std::optional<std::string> record_file;  // --record: headless, every picture into one file
  std::optional<std::string> intro_file;   // --intro: a board's own content, for every host
  // No option given but --intro (and --mute or --sound, which the window or the terminal then
  // heeds): the host is the program's choice.
  bool nothing_but_intro = false;
};

struct Parsed {
  std::optional<Options> options;
  std::string error;  // one line, when options is empty
};

Parsed parse_options(const std::vector<std::string>& arguments);

}  // namespace app
