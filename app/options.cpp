#include "app/options.h"

#include <charconv>

#include "app/build_info.h"
#include "hosts/capture/record.h"

namespace app {
namespace {

bool parse_number(const std::string& text, uint32_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc{} && end == text.data() + text.size();
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// FRAME:BYTE, BYTE two hex digits.
bool parse_key(const std::string& item, headless::ScriptedByte& key) {
  std::size_t colon = item.find(':');
  if (colon == std::string::npos) return false;
  std::string frame = item.substr(0, colon);
  std::string byte = item.substr(colon + 1);
  if (!parse_number(frame, key.frame) || key.frame > max_frames) return false;
  if (byte.size() != 2 || !is_hex_digit(byte[0]) || !is_hex_digit(byte[1])) return false;
  key.byte = static_cast<uint8_t>(std::stoul(byte, nullptr, 16));
  return true;
}

Parsed failure(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

Parsed parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool have_frames = false;
  std::string window_option;  // the last option that only a window takes
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return true;
    };
    std::string text;
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--term") {
      options.term = true;
    } else if (argument == "--frames") {
      if (!value(text)) return failure("--frames needs a number of frames");
      uint32_t frames = 0;
      if (!parse_number(text, frames) || frames == 0 || frames > max_frames) {
        return failure("--frames takes a whole number from 1 to " + std::to_string(max_frames) +
                       ", not '" + text + "'");
      }
      options.script.esc_frame = frames;
      have_frames = true;
    } else if (argument == "--keys") {
      if (!value(text)) return failure("--keys needs a list such as 5:01,5:81");
      std::size_t start = 0;
      while (true) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma - start);
        headless::ScriptedByte key{};
        if (!parse_key(item, key)) {
          return failure("--keys item '" + item +
                         "' is not FRAME:BYTE (a frame number, a colon, two hex digits)");
        }
        options.script.keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (argument == "--dump") {
      if (!value(text) || text.empty()) return failure("--dump needs a directory");
      options.dump_directory = text;
    } else if (argument == "--fullscreen") {
      options.window.fullscreen = true;
      window_option = argument;
    } else if (argument == "--square-pixels") {
      options.window.square_pixels = true;
      window_option = argument;
    } else if (argument == "--scale") {
      if (!value(text)) return failure("--scale needs a number");
      if (!parse_number(text, options.window.scale) || options.window.scale == 0 ||
          options.window.scale > window::max_scale) {
        return failure("--scale takes a whole number from 1 to " +
                       std::to_string(window::max_scale) + ", not '" + text + "'");
      }
      window_option = argument;
    } else if (argument == "--record") {
      if (!value(text) || text.empty()) return failure("--record needs a file such as korvel.mkv");
      options.record_file = text;
    } else {
      return failure("unknown option '" + argument + "' (see --help)");
    }
  }
  if (options.help || options.version) return {options, {}};
  if (options.record_file) {
    if (options.window.fullscreen || options.window.square_pixels || options.dump_directory) {
      return failure("--record runs headless: no --fullscreen, --square-pixels or --dump");
    }
    options.headless = true;
    if (!have_frames) options.script.esc_frame = capture::default_frames;
    return {options, {}};
  }
  if (options.term) {
    if (arguments.size() > 1) return failure("--term takes no other options");
    return {options, {}};
  }
  if (!options.headless) {
    if (!options.script.keys.empty() || options.dump_directory) {
      return failure(std::string(options.dump_directory ? "--dump" : "--keys") +
                     " needs --headless; in the window the keyboard is yours");
    }
    options.window.esc_frame = options.script.esc_frame;
    return {options, {}};
  }
  if (!window_option.empty()) return failure(window_option + " is for the window, not --headless");
  if (!have_frames) return failure("--headless needs --frames N: the frame in which Esc is pressed");
  if (options.dump_directory && options.script.esc_frame > max_dumped_frames) {
    return failure("--dump takes at most " + std::to_string(max_dumped_frames) + " frames");
  }
  return {options, {}};
}

namespace {

// The hosts this build was configured without, a line each, for --help to say so.
std::string missing_hosts() {
  std::string text;
  auto lacks = [&](const char* host) {
    text += std::string("This build has no ") + host + "; asking for it exits with code 2.\n";
  };
  if (!KORVEL_HAS_WINDOW) lacks("window (configured without SDL2)");
  if (!KORVEL_HAS_TERMINAL) lacks("--term (configured without it)");
  if (!KORVEL_HAS_CAPTURE) lacks("--record (configured without FFmpeg)");
  return text.empty() ? text : "\n" + text;
}

}  // namespace

std::string usage_text() {
  return R"(Usage: korvel-intro [--fullscreen] [--scale N] [--square-pixels] [--frames N]
       korvel-intro --headless --frames N [--keys LIST] [--dump DIR]
       korvel-intro --term
       korvel-intro --record FILE [--frames N] [--keys LIST] [--scale N]
)" + missing_hosts() +
         R"(
The Korvel BBS intro, frame for frame as it ran under DOS on a VGA at 70.0863 Hz.

With no options it opens a window and runs until Esc, then fades out, shows the end
screen for a few seconds (any key closes it) and prints it on standard output. Alt+Enter
or F11 toggles fullscreen. Ctrl+F5 saves the picture on show in the current directory as
korvel-NNNN.png (as the VGA holds it: 320 x 200, the end screen 640 x 400) and
korvel-NNNN-4x3.png (1600 x 1200), NNNN the first number not yet taken, and says where.
Closing the window ends at once, still printing the end screen.

  --fullscreen   start in fullscreen
  --scale N      a window 320 x N pixels wide (1 to 10); by default the largest size that
                 fits the desktop comfortably
  --square-pixels
                 square pixels (16:10) instead of the 4:3 picture of a VGA monitor
  --term         run in this terminal instead, in colour, until Esc; then the terminal is
                 as it was and the end screen is printed as text. The default when there is
                 no display (no DISPLAY or WAYLAND_DISPLAY) and standard output is a terminal.
                 24-bit colour if COLORTERM says truecolor or 24bit, else 256 colours. Ctrl+C
                 or a signal ends it at once, still printing the end screen
  --headless     run without a window on a virtual PC, as fast as the CPU allows
  --frames N     press Esc during frame N (1 to 2500000), in the window too: the intro runs
                 N frames, then takes one keystroke, fades to black over 64 frames, prints
                 the end screen on standard output and exits with code 0
  --keys LIST    with --headless or --record: comma-separated FRAME:BYTE items: scan-code
                 byte BYTE (two hex digits, set 1; releases have 80h added) reaches the
                 keyboard during retrace FRAME, before that frame's Esc test, in list order;
                 frame 0 is before the intro starts. Example: 5:01,5:81 presses and releases
                 Esc inside frame 5, which the intro does not see. Make codes also become
                 keystrokes in the BIOS buffer (15 fit).
  --dump DIR     with --headless: write every picture as DIR/00001.png, 00002.png, ...:
                 each intro frame as it stands at its Esc test, then the 64 fade frames;
                 320 x 200 indexed PNGs with the 256-entry palette (at most 99935 frames);
                 progress on standard error if it is a terminal
  --record FILE  run headless and write all it shows to FILE: the intro, the fade, then 3
                 seconds of the end screen. The extension chooses the format: .mkv lossless,
                 .mp4 and .webm to share, all at the VGA's exact 70.0863 frames a second and
                 shown 4:3; .gif every second picture, its palette exact; .png the last intro
                 frame. 320 x 200 pixels times --scale (1 to 10, default 2), GIF and PNG
                 320 x 240 times it. --frames defaults to 936, one pass of the text. FILE
                 appears only when complete and replaces an older FILE in one step; an
                 interrupted recording leaves nothing. Progress on standard error if it is
                 a terminal
  --help         show this text
  --version      show the version

Environment:
  KORVEL_TEXT_FONT       the 8 x 16 PSF font the window and --record draw the end screen
                         in; by default Uni2-VGA16, Lat15-VGA16 or default8x16 from
                         /usr/share/consolefonts (Debian's console-setup-linux)
  KORVEL_WINDOW_PRESENT  surface or renderer: how the window shows its picture; by default
                         its own surface where the graphics driver draws in software
  KORVEL_WINDOW_STATS    1: the window reports its timing on standard error at the end

Exit codes: 0 when the intro ran to its end; 2 for bad options, a host this build lacks, or
a --dump directory or --record FILE that cannot be written at all; 1 when writing fails
midway or no window can be opened; with --record, 128 + the signal that ended it (130 for
SIGINT, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT).
)";
}

std::string version_text() {
  return "korvel-intro " KORVEL_VERSION "\n";
}

}  // namespace app
