#include "app/callers_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "hosts/callers/callers.h"
#include "support/exit_code.h"
#include "support/message.h"

namespace app {
namespace {

using support::exit_bad_usage;
using support::fail;

constexpr uint32_t most_frames = 2'500'000;
constexpr uint32_t most_callers = 1000;

bool whole_number(const std::string& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  auto [stop, problem] = std::from_chars(text.data(), end, value);
  return !text.empty() && problem == std::errc{} && stop == end;
}

// The options given, by name, each once, each with its text; a refusal in error.
bool take_apart(const std::string& which, const std::vector<std::string>& arguments,
                const std::vector<std::string>& names, std::map<std::string, std::string>& given,
                bool& help, std::string& error) {
  CLI::App cli;
  cli.set_help_flag();
  cli.allow_extras();
  cli.add_flag("-h,--help", help);
  std::vector<CLI::Option*> options;
  for (const std::string& name : names) {
    options.push_back(cli.add_option(name));
    options.back()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    const std::string last = arguments.empty() ? "" : arguments.back();
    error = which + " " + support::shown(last.substr(0, last.find('='))) + " needs a value";
    return false;
  } catch (const CLI::ParseError& problem) {
    error = "cannot read the command line: " + support::shown(problem.what());
    return false;
  }
  if (!cli.remaining().empty()) {
    error = "unknown " + which + " option '" + support::shown(cli.remaining().front()) + "' (see " +
            which + " --help)";
    return false;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (options[i]->count() > 1) {
      error = which + " " + names[i] + " is given more than once";
      return false;
    }
    if (options[i]->count() == 1) given[names[i]] = options[i]->results().front();
  }
  return true;
}

}  // namespace

std::string door_usage_text() {
  return R"(Usage: korvel-intro door [--intro FILE] [--dropfile PATH] [--render MODE] [--frames N]

The intro for one caller of a board, run as a door. The caller's connection is standard
input and output (a pty the board made, or a socket from inetd), or the socket whose
handle is on line 2 of the DOOR32.SYS named by --dropfile (line 1: 0 local, 2 telnet;
the handle must be inherited open). On a socket it speaks telnet.

The caller's terminal is asked what it is (its telnet terminal type and size, its answer
to CSI c and to a cursor report, a second at most) and gets the best rendering it can
show. The intro runs until the caller presses Esc, or for --frames N frames (by default
one pass of the scroll text), then fades to black, shows the end screen until a key or
5 seconds, resets the terminal's colours, shows the cursor and exits 0 for the board to
take over. A caller who hangs up ends it at once: exit 0 and one line on standard error.

  --intro FILE     a board's own content, as for every other form
  --dropfile PATH  DOOR32.SYS: the caller's connection is the socket it names
  --render MODE    auto (the default), sixel, truecolor or ansi:
                   sixel      the whole 320 x 200 picture, exact, where the terminal says
                              it has sixel graphics (attribute 4 in its answer to CSI c)
                   truecolor  half blocks in 24-bit colour (xterm-likes, in UTF-8;
                              CTerm terminals such as SyncTERM with CSI ... t, in CP437)
                   ansi       code page 437 blocks and shades in the 16 ANSI colours,
                              iCE colours where the terminal has them; the default for a
                              terminal that says nothing
  --frames N       end the intro after N frames (1 to 2500000)

Exit codes: 0 when the intro ended or the caller hung up, 1 when it could not be set up,
2 for a bad command line or drop file, 128 + N when signal N (not SIGHUP) ended it.
)";
}

std::string serve_usage_text() {
  return R"(Usage: korvel-intro serve [--listen ADDR:PORT] [--intro FILE] [--callers N]
                          [--render MODE] [--frames N]

A telnet server that shows the intro to everyone who calls: a board's advert port, a
party screen, a demo. Every caller sees the same frames at the same moment, as from one
broadcast (it waits while nobody watches); each caller's Esc starts their own fade and
end screen, after which they are hung up. Try it: korvel-intro serve, then in another
terminal telnet 127.0.0.1 2323.

  --listen ADDR:PORT  where to listen: 127.0.0.1:2323 by default; :2323 for every
                      address, [::1]:2323 for IPv6; port 0 for any free one (the port
                      taken is said on standard error)
  --intro FILE        a board's own content, as for every other form
  --callers N         at most N callers at once (1 to 1000, default 32); one more is
                      told "all lines are busy, call again" and hung up
  --render MODE       auto (the default), sixel, truecolor or ansi, as for door
  --frames N          end each caller's intro after N frames (by default only Esc does)

One line on standard error for each caller who leaves: address, terminal type, size,
rendering, frames shown, bytes sent, seconds. SIGTERM, SIGINT or SIGHUP shows every
caller the end screen, hangs up and exits 0. Exit codes: 0 after a signal ended it, 1
when it cannot listen, 2 for a bad command line.
)";
}

int callers_command(const std::string& which, const std::vector<std::string>& arguments,
                    const ContentLoader& load_content) {
  const bool door = which == "door";
  const std::vector<std::string> names =
      door ? std::vector<std::string>{"--intro", "--dropfile", "--render", "--frames"}
           : std::vector<std::string>{"--listen", "--intro", "--callers", "--render", "--frames"};
  std::map<std::string, std::string> given;
  bool help = false;
  std::string error;
  if (!take_apart(which, arguments, names, given, help, error)) return fail(error, exit_bad_usage);
  if (help) {
    std::fputs((door ? door_usage_text() : serve_usage_text()).c_str(), stdout);
    return support::exit_ran;
  }
  callers::Rendering rendering = callers::Rendering::automatic;
  if (given.count("--render") && !callers::rendering_named(given["--render"], rendering)) {
    return fail(which + " --render takes auto, sixel, truecolor or ansi, not '" +
                    support::shown(given["--render"]) + "'",
                exit_bad_usage);
  }
  uint32_t frames = 0;
  if (given.count("--frames") &&
      (!whole_number(given["--frames"], frames) || frames < 1 || frames > most_frames)) {
    return fail(which + " --frames takes a whole number from 1 to " + std::to_string(most_frames) +
                    ", not '" + support::shown(given["--frames"]) + "'",
                exit_bad_usage);
  }
  callers::ServeOptions serve;
  if (given.count("--listen") &&
      !callers::parse_listen_address(given["--listen"], serve.host, serve.port)) {
    return fail("serve --listen takes ADDR:PORT, :PORT or [IPv6]:PORT, not '" +
                    support::shown(given["--listen"]) + "'",
                exit_bad_usage);
  }
  if (given.count("--callers") && (!whole_number(given["--callers"], serve.callers) ||
                                   serve.callers < 1 || serve.callers > most_callers)) {
    return fail("serve --callers takes a whole number from 1 to " + std::to_string(most_callers) +
                    ", not '" + support::shown(given["--callers"]) + "'",
                exit_bad_usage);
  }
  for (const char* empty : {"--intro", "--dropfile"}) {
    if (given.count(empty) && given[empty].empty()) {
      return fail(which + " " + empty + " needs a file", exit_bad_usage);
    }
  }
  if (given.count("--intro") && !load_content(given["--intro"], error)) {
    return fail(error, exit_bad_usage);
  }
  if (door) {
    callers::DoorOptions options;
    if (given.count("--dropfile")) options.dropfile = given["--dropfile"];
    options.rendering = rendering;
    options.frames = frames;
    return callers::door(options);
  }
  serve.rendering = rendering;
  serve.frames = frames;
  return callers::serve(serve);
}

}  // namespace app
