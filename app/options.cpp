#include "app/options.h"

#include <charconv>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "app/build_info.h"
#include "core/palette/palette.h"
#include "hosts/capture/capture_options.h"
#include "support/message.h"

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

Parsed failure(std::string message) {
  return {std::nullopt, std::move(message)};
}

// An option; a value option also says what to tell a line that ends before its value.
struct Known {
  const char* names;
  const char* needs;  // null for an option that takes no value
  CLI::Option* option = nullptr;
};

}  // namespace

Parsed parse_options(const std::vector<std::string>& arguments) {
  // CLI11 takes the line apart: --name value and --name=value alike, unknown names, repeats. Each
  // value is taken as text and checked here, so that every refusal is one line of our own.
  CLI::App cli;
  cli.set_help_flag();
  cli.allow_extras();
  Known known[] = {
      {"-h,--help", nullptr},
      {"--version", nullptr},
      {"--headless", nullptr},
      {"--term", nullptr},
      {"--frames", "--frames needs a number of frames"},
      {"--keys", "--keys needs a list such as 5:01,5:81"},
      {"--dump", "--dump needs a directory"},
      {"--fullscreen", nullptr},
      {"--square-pixels", nullptr},
      {"--scale", "--scale needs a number"},
      {"--record", "--record needs a file such as korvel.mkv"},
      {"--intro", "--intro needs a content file such as intro.toml"},
  };
  for (Known& k : known) {
    k.option = k.needs ? cli.add_option(k.names) : cli.add_flag(k.names);
    k.option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // as CLI11 takes it
  try {
    cli.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only a value option that ends the line, its value missing, comes here.
    const std::string last = arguments.empty() ? "" : arguments.back();
    const std::string name = last.substr(0, last.find('='));
    for (const Known& k : known) {
      if (k.needs && k.option->get_name() == name) return failure(k.needs);
    }
    return failure("'" + support::shown(last) + "' needs a value (see --help)");
  } catch (const CLI::ParseError& problem) {
    return failure("cannot read the command line: " + support::shown(problem.what()));
  }
  if (!cli.remaining().empty()) {
    return failure("unknown option '" + support::shown(cli.remaining().front()) + "' (see --help)");
  }
  for (const Known& k : known) {
    const std::string name = k.option->get_name();
    if (k.option->count() > 1) return failure(name + " is given more than once");
    // A flag given a value (--headless=x) keeps the value instead of "true".
    if (!k.needs && k.option->count() == 1 && k.option->results().front() != "true") {
      return failure(name + " takes no value, not '" + support::shown(k.option->results().front()) +
                     "'");
    }
  }
  auto has = [&](const char* name) { return cli.get_option(name)->count() > 0; };
  auto value = [&](const char* name) { return cli.get_option(name)->results().front(); };

  Options options;
  options.help = has("--help");
  options.version = has("--version");
  options.headless = has("--headless");
  options.term = has("--term");
  options.window.fullscreen = has("--fullscreen");
  options.window.square_pixels = has("--square-pixels");
  const bool have_frames = has("--frames");
  if (have_frames) {
    const std::string text = value("--frames");
    uint32_t frames = 0;
    if (!parse_number(text, frames) || frames == 0 || frames > max_frames) {
      return failure("--frames takes a whole number from 1 to " + std::to_string(max_frames) +
                     ", not '" + support::shown(text) + "'");
    }
    options.script.esc_frame = frames;
  }
  std::vector<std::string> key_items;  // as given, for a refusal to quote
  if (has("--keys")) {
    const std::string text = value("--keys");
    std::size_t start = 0;
    while (true) {
      std::size_t comma = text.find(',', start);
      std::string item = text.substr(start, comma - start);
      headless::ScriptedByte key{};
      if (!parse_key(item, key)) {
        return failure("--keys item '" + support::shown(item) +
                       "' is not FRAME:BYTE (a frame number, a colon, two hex digits)");
      }
      options.script.keys.push_back(key);
      key_items.push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (has("--dump")) {
    options.dump_directory = value("--dump");
    if (options.dump_directory->empty()) return failure("--dump needs a directory");
  }
  std::string window_option;  // an option that only a window takes
  if (has("--scale")) {
    const std::string text = value("--scale");
    if (!parse_number(text, options.window.scale) || options.window.scale == 0 ||
        options.window.scale > window::max_scale) {
      return failure("--scale takes a whole number from 1 to " + std::to_string(window::max_scale) +
                     ", not '" + support::shown(text) + "'");
    }
    window_option = "--scale";
  }
  if (options.window.square_pixels) window_option = "--square-pixels";
  if (options.window.fullscreen) window_option = "--fullscreen";
  if (has("--intro")) {
    options.intro_file = value("--intro");
    if (options.intro_file->empty())
      return failure("--intro needs a content file such as intro.toml");
  }
  if (has("--record")) {
    options.record_file = value("--record");
    if (options.record_file->empty()) return failure("--record needs a file such as korvel.mkv");
  }

  // The run ends with the fade's last retrace: a key for a later frame would never be delivered.
  // Keys during the fade still reach the keyboard.
  auto keys_after_end = [&]() -> std::optional<std::string> {
    const uint32_t esc = options.script.esc_frame;
    const uint32_t last = esc + fade_passes;
    for (std::size_t i = 0; i < options.script.keys.size(); ++i) {
      const uint32_t frame = options.script.keys[i].frame;
      if (frame <= last) continue;
      return "--keys item '" + support::shown(key_items[i]) + "' is for frame " +
             std::to_string(frame) + ", after the run's end: Esc in frame " + std::to_string(esc) +
             (have_frames ? "" : " (the default --frames)") + ", the fade's last frame " +
             std::to_string(last);
    }
    return std::nullopt;
  };

  options.nothing_but_intro = true;
  for (const Known& k : known) {
    if (k.option->get_name() != "--intro" && k.option->count() > 0)
      options.nothing_but_intro = false;
  }
  if (options.help || options.version) return {options, {}};
  if (options.record_file) {
    if (options.term || options.window.fullscreen || options.window.square_pixels ||
        options.dump_directory) {
      return failure("--record runs headless: no --term, --fullscreen, --square-pixels or --dump");
    }
    options.headless = true;
    if (!have_frames) options.script.esc_frame = capture::default_frames;
    if (auto late = keys_after_end()) return failure(*late);
    return {options, {}};
  }
  if (options.term) {
    for (const Known& k : known) {
      const std::string name = k.option->get_name();
      if (name != "--term" && name != "--intro" && k.option->count() > 0) {
        return failure("--term takes no other options but --intro");
      }
    }
    return {options, {}};
  }
  if (!options.headless) {
    if (options.dump_directory) {
      return failure("--dump needs --headless: the window writes no frames");
    }
    if (!options.script.keys.empty()) {
      return failure("--keys needs --headless; in the window the keyboard is yours");
    }
    options.window.esc_frame = options.script.esc_frame;
    return {options, {}};
  }
  if (!window_option.empty()) return failure(window_option + " is for the window, not --headless");
  if (!have_frames)
    return failure("--headless needs --frames N: the frame in which Esc is pressed");
  if (auto late = keys_after_end()) return failure(*late);
  if (options.dump_directory && options.script.esc_frame > headless::max_dumped_frames) {
    return failure("--dump takes at most " + std::to_string(headless::max_dumped_frames) +
                   " frames");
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
       korvel-intro make FILE [--out DIR]
       korvel-intro make --init DIR
Each form also takes --intro FILE.
)" + missing_hosts() +
         R"(
The Korvel BBS intro, frame for frame as it ran under DOS on a VGA at 70.0863 Hz.

With no options it opens a window and runs until Esc, then fades out, shows the end
screen for a few seconds (any key closes it) and prints it on standard output as lines of
text (UTF-8, trailing blanks trimmed), as the terminal and --record do too. Alt+Enter
or F11 toggles fullscreen. Ctrl+F5 saves the picture on show in the current directory as
korvel-NNNN.png (as the VGA holds it: 320 x 200, the end screen 640 x 400) and
korvel-NNNN-4x3.png (1600 x 1200), NNNN the first number not yet taken, and says where.
Closing the window ends at once, still printing the end screen; so does a signal.

An option's value follows it as its next argument or after '=' (--frames=500). Each option
may be given once.

  --fullscreen   start in fullscreen
  --scale N      a window 320 x N pixels wide (1 to 10); by default the largest size that
                 fits the desktop comfortably. One larger than the desktop becomes the
                 largest that fits; the window is never smaller than at --scale 1
  --square-pixels
                 square pixels (16:10) instead of the 4:3 picture of a VGA monitor
  --term         run in this terminal instead, in colour, until Esc; then the terminal is
                 as it was and the end screen is printed as text. The default when there is
                 no display (no DISPLAY or WAYLAND_DISPLAY) and standard output is a terminal.
                 24-bit colour if COLORTERM says truecolor or 24bit, else 256 colours. Ctrl+Z
                 suspends it (fg brings it back). Ctrl+C or a signal ends it at once, still
                 printing the end screen
  --headless     run without a window on a virtual PC, as fast as the CPU allows; the end
                 screen goes to standard output as the exact bytes DOS printed (1,284: its
                 80-column rows back to back between two CR LFs), for programs to read
  --frames N     press Esc during frame N (1 to 2500000), in the window too: the intro runs
                 N frames, then takes one keystroke, fades to black over 64 frames, prints
                 the end screen on standard output and exits with code 0. With --headless
                 and --record no --keys item may come after the fade, frame N + 64
  --keys LIST    with --headless or --record: comma-separated FRAME:BYTE items: scan-code
                 byte BYTE (two hex digits, set 1; releases have 80h added) reaches the
                 keyboard during retrace FRAME, before that frame's Esc test, in list order;
                 frame 0 is before the intro starts. Example: 5:01,5:81 presses and releases
                 Esc inside frame 5, which the intro does not see. Make codes also become
                 keystrokes in the BIOS buffer (15 fit).
  --dump DIR     with --headless: write every picture as DIR/00001.png, 00002.png, ...:
                 each intro frame as it stands at its Esc test, then the 64 fade frames;
                 320 x 200 indexed PNGs with the 256-entry palette (at most 99935 frames).
                 DIR is created if needed and must hold no such frame files yet. With
                 --intro, an ANSI end screen is also written as DIR/end.png (640 x 400, as
                 the window draws it). Progress on standard error if it is a terminal
  --record FILE  run headless and write all it shows to FILE: the intro, the fade, then 3
                 seconds of the end screen. The extension chooses the format: .mkv lossless,
                 .mp4 and .webm to share, all at the VGA's exact 70.0863 frames a second and
                 shown 4:3; .gif every second picture, its palette exact; .png the last intro
                 frame. 320 x 200 pixels times --scale (1 to 10, default 2), GIF and PNG
                 320 x 240 times it; at --scale 1 the 640 x 400 end screen is averaged down,
                 the intro's frames stay exact. --frames defaults to 936, one pass of the
                 text. FILE appears only when complete and replaces an older FILE in one
                 step; an interrupted recording leaves nothing. Progress on standard error
                 if it is a terminal
  --intro FILE   show a board's own intro instead, in any of the forms above: its text,
                 colours, glyphs and end screen from the content file FILE (TOML; see
                 make --init). A file with a fault is refused with its line and column
  --help         show this text
  --version      show the version

Making a board's own intro (korvel-intro make --help says more):
  make FILE [--out DIR]
                 write NAME.COM (DOS), NAME.html (a page) and FILE_ID.DIZ from the
                 content file FILE, into DIR or the current directory
  make --init DIR
                 write the Korvel BBS intro's own content into DIR to start from

Environment:
  KORVEL_TEXT_FONT       the 8 x 16 PSF font the window and --record draw the end screen
                         in; by default Uni2-VGA16 from /usr/share/consolefonts (Debian's
                         console-setup-linux), with what it lacks from FullGreek-VGA16,
                         Lat15-VGA16 and default8x16
  KORVEL_WINDOW_PRESENT  surface or renderer: how the window shows its picture; by default
                         its own surface where the graphics driver draws in software
  KORVEL_WINDOW_STATS    1: the window reports its timing on standard error at the end

Exit codes:
  0    the intro ran to its end: Esc, --frames, or the window closed
  1    writing failed: standard output, a frame or a recording; or no window opened
       (no display, or DISPLAY names one that cannot be reached), or the display went
       away during the run (the end screen is still printed)
  2    bad usage: bad options, a host this build lacks, a --dump directory or --record
       FILE that cannot be used, --term without a terminal
  130, 143, 129, 131
       ended by SIGINT (Ctrl+C), SIGTERM, SIGHUP or SIGQUIT, in every host, the end
       screen still printed
)";
}

std::string version_text() {
  return "korvel-intro " KORVEL_VERSION "\n";
}

}  // namespace app
