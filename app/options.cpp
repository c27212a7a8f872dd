#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>

#include <CLI/CLI.hpp>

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

// A refusal of the command line, one line; none when it is fine.
using Refusal = std::optional<std::string>;

// An option; a value option also says what to tell a line that ends before its value (and, for
// a file or directory, one that gives it empty).
struct Known {
  const char* names;
  const char* needs;  // null for an option that takes no value
};

constexpr Known known[] = {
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
    {"--mute", nullptr},
    {"--sound", nullptr},
};

// The options given, by their long names, each with its value as text ("" for a flag).
using Given = std::map<std::string, std::string>;

// CLI11 takes the line apart: --name value and --name=value alike, unknown names, repeats. Each
// value is taken as text and checked afterwards, so that every refusal is one line of our own.
Refusal take_apart(const std::vector<std::string>& arguments, Given& given) {
  CLI::App cli;
  cli.set_help_flag();
  cli.allow_extras();
  std::vector<CLI::Option*> options;
  for (const Known& k : known) {
    options.push_back(k.needs ? cli.add_option(k.names) : cli.add_flag(k.names));
    options.back()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // as CLI11 takes it
  try {
    cli.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only a value option that ends the line, its value missing, comes here.
    const std::string last = arguments.empty() ? "" : arguments.back();
    const std::string name = last.substr(0, last.find('='));
    for (std::size_t i = 0; i < std::size(known); ++i) {
      if (known[i].needs && options[i]->get_name() == name) return known[i].needs;
    }
    return "'" + support::shown(last) + "' needs a value (see --help)";
  } catch (const CLI::ParseError& problem) {
    return "cannot read the command line: " + support::shown(problem.what());
  }
  if (!cli.remaining().empty()) {
    return "unknown option '" + support::shown(cli.remaining().front()) + "' (see --help)";
  }
  for (std::size_t i = 0; i < std::size(known); ++i) {
    const std::string name = options[i]->get_name();
    if (options[i]->count() > 1) return name + " is given more than once";
    if (options[i]->count() == 0) continue;
    const std::string value = options[i]->results().front();
    // A flag given a value (--headless=x) keeps the value instead of "true".
    if (!known[i].needs && value != "true") {
      return name + " takes no value, not '" + support::shown(value) + "'";
    }
    given[name] = known[i].needs ? value : "";
  }
  return std::nullopt;
}

// What the line gave, each value read and checked on its own, for the mode's rules to judge.
struct Reading {
  Given given;
  Options options;
  std::vector<std::string> key_items;  // --keys as given, for a refusal to quote
  std::string window_option;           // an option that only a window takes

  bool has(const char* name) const { return given.count(name) > 0; }
};

Refusal read_frames(const std::string& text, uint32_t& frames) {
  if (parse_number(text, frames) && frames > 0 && frames <= max_frames) return std::nullopt;
  return "--frames takes a whole number from 1 to " + std::to_string(max_frames) + ", not '" +
         support::shown(text) + "'";
}

// Comma-separated FRAME:BYTE items.
Refusal read_keys(const std::string& text, Reading& reading) {
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma - start);
    headless::ScriptedByte key{};
    if (!parse_key(item, key)) {
      return "--keys item '" + support::shown(item) +
             "' is not FRAME:BYTE (a frame number, a colon, two hex digits)";
    }
    reading.options.script.keys.push_back(key);
    reading.key_items.push_back(item);
    if (comma == std::string::npos) return std::nullopt;
    start = comma + 1;
  }
}

Refusal read_scale(const std::string& text, uint32_t& scale) {
  if (parse_number(text, scale) && scale > 0 && scale <= window::max_scale) return std::nullopt;
  return "--scale takes a whole number from 1 to " + std::to_string(window::max_scale) + ", not '" +
         support::shown(text) + "'";
}

// A file or directory, if the option is given: it cannot be empty.
Refusal read_path(const Given& given, const char* name, std::optional<std::string>& path) {
  auto found = given.find(name);
  if (found == given.end()) return std::nullopt;
  path = found->second;
  if (!path->empty()) return std::nullopt;
  for (const Known& k : known) {
    if (std::string_view(k.names) == name) return k.needs;
  }
  return std::nullopt;
}

Refusal read_values(Reading& reading) {
  Options& options = reading.options;
  options.help = reading.has("--help");
  options.version = reading.has("--version");
  options.headless = reading.has("--headless");
  options.term = reading.has("--term");
  options.sound = reading.has("--sound");
  options.window.mute = reading.has("--mute");
  options.window.fullscreen = reading.has("--fullscreen");
  options.window.square_pixels = reading.has("--square-pixels");
  const Given& given = reading.given;
  if (reading.has("--frames")) {
    if (auto refused = read_frames(given.at("--frames"), options.script.esc_frame)) return refused;
  }
  if (reading.has("--keys")) {
    if (auto refused = read_keys(given.at("--keys"), reading)) return refused;
  }
  if (auto refused = read_path(given, "--dump", options.dump_directory)) return refused;
  if (reading.has("--scale")) {
    if (auto refused = read_scale(given.at("--scale"), options.window.scale)) return refused;
    reading.window_option = "--scale";
  }
  if (options.window.square_pixels) reading.window_option = "--square-pixels";
  if (options.window.fullscreen) reading.window_option = "--fullscreen";
  if (auto refused = read_path(given, "--intro", options.intro_file)) return refused;
  if (auto refused = read_path(given, "--record", options.record_file)) return refused;
  options.nothing_but_intro = std::all_of(given.begin(), given.end(), [](const auto& option) {
    return option.first == "--intro" || option.first == "--mute" || option.first == "--sound";
  });
  return std::nullopt;
}

// The run ends with the fade's last retrace: a key for a later frame would never be delivered.
// Keys during the fade still reach the keyboard.
Refusal key_after_end(const Reading& reading) {
  const headless::Script& script = reading.options.script;
  const uint32_t esc = script.esc_frame;
  const uint32_t last = esc + fade_frames;
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    const uint32_t frame = script.keys[i].frame;
    if (frame <= last) continue;
    return "--keys item '" + support::shown(reading.key_items[i]) + "' is for frame " +
           std::to_string(frame) + ", after the run's end: Esc in frame " + std::to_string(esc) +
           ", the fade's last frame " + std::to_string(last);
  }
  return std::nullopt;
}

// --record runs headless, by default for one pass of the text.
Refusal check_record(Reading& reading) {
  Options& options = reading.options;
  if (options.sound || options.window.mute) {
    return "--mute and --sound are for the window and the terminal, not --record";
  }
  if (options.term || options.window.fullscreen || options.window.square_pixels ||
      options.dump_directory) {
    return "--record runs headless: no --term, --fullscreen, --square-pixels or --dump";
  }
  options.headless = true;
  // The recording counts the pass, and checks the keys against it, once the intro is read.
  if (!reading.has("--frames")) {
    options.script.esc_frame = capture::pass_of_the_text;
    return std::nullopt;
  }
  return key_after_end(reading);
}

Refusal check_term(const Reading& reading) {
  if (reading.options.window.mute) return "--term is silent unless --sound: no --mute";
  for (const auto& [name, value] : reading.given) {
    if (name != "--term" && name != "--intro" && name != "--sound") {
      return "--term takes no other options but --intro and --sound";
    }
  }
  return std::nullopt;
}

// The window: the keyboard is the user's, and it writes no frames.
Refusal check_window(Reading& reading) {
  Options& options = reading.options;
  if (options.dump_directory) return "--dump needs --headless: the window writes no frames";
  if (!options.script.keys.empty()) {
    return "--keys needs --headless; in the window the keyboard is yours";
  }
  // Left to the program, the host may be the terminal, which plays nothing unless asked to.
  if (options.sound && !options.nothing_but_intro) {
    return "--sound is for --term: the window plays a board's tune unless --mute";
  }
  options.window.esc_frame = options.script.esc_frame;
  return std::nullopt;
}

Refusal check_headless(const Reading& reading) {
  const Options& options = reading.options;
  if (options.sound || options.window.mute) {
    return std::string(options.sound ? "--sound" : "--mute") +
           " is for the window and the terminal: --headless makes no sound";
  }
  if (!reading.window_option.empty()) {
    return reading.window_option + " is for the window, not --headless";
  }
  if (!reading.has("--frames")) {
    return "--headless needs --frames N: the frame in which Esc is pressed";
  }
  if (auto late = key_after_end(reading)) return late;
  if (options.dump_directory && options.script.esc_frame > headless::max_dumped_frames) {
    return "--dump takes at most " + std::to_string(headless::max_dumped_frames) + " frames";
  }
  return std::nullopt;
}

// Which options go together: each way to run takes its own and refuses the others'. --help and
// --version go with anything.
Refusal check_mode(Reading& reading) {
  const Options& options = reading.options;
  if (options.help || options.version) return std::nullopt;
  if (options.sound && options.window.mute) return "--mute and --sound ask for opposite things";
  if (options.record_file) return check_record(reading);
  if (options.term) return check_term(reading);
  if (!options.headless) return check_window(reading);
  return check_headless(reading);
}

}  // namespace

Parsed parse_options(const std::vector<std::string>& arguments) {
  Reading reading;
  Refusal refused = take_apart(arguments, reading.given);
  if (!refused) refused = read_values(reading);
  if (!refused) refused = check_mode(reading);
  if (refused) return {std::nullopt, *refused};
  return {reading.options, {}};
}

}  // namespace app
