// korvel-intro: the Korvel BBS intro, in a window or headless on the virtual PC; see --help.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/build_info.h"
#include "app/make_command.h"
#include "app/options.h"
#include "app/usage.h"
#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "hosts/headless/dump.h"
#include "make/load_content.h"
#include "support/exit_code.h"
#include "support/message.h"
#if KORVEL_HAS_CALLERS
#include "app/callers_command.h"
#endif
#if KORVEL_HAS_CAPTURE
#include "hosts/capture/record.h"
#endif
#if KORVEL_HAS_TERMINAL
#include "hosts/terminal/term.h"
#endif
#if KORVEL_HAS_WINDOW
#include "hosts/window/sdl_host.h"
#endif

namespace {

using support::exit_bad_usage;
using support::exit_failed;
using support::fail;

// A host this build was configured without: asked for, it is refused like a bad option.
[[maybe_unused]] int not_built(const char* host, const char* without) {
  return fail(std::string("this build has no ") + host + " (configured without " + without + ")",
              exit_bad_usage);
}

// Without a display to open a window on, a terminal is the next best place for the intro.
bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Standard output's first failed write; a run whose output was lost has failed.
int stdout_error = 0;

void note_stdout_failure() {
  if (!stdout_error) stdout_error = errno ? errno : EIO;
}

void write_stdout(std::string_view bytes) {
  if (stdout_error) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    note_stdout_failure();
  }
}

// A run that wrote standard output, whichever host, ends here: what could not be written is a
// failure, even when the host itself saw nothing wrong.
int finish(int code) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_stdout_failure();
  if (!stdout_error) return code;
  support::say(std::string("cannot write standard output: ") + std::strerror(stdout_error));
  return code == support::exit_ran ? exit_failed : code;
}

// A descriptor 0, 1 or 2 left closed by whoever started us would be taken by the next file
// opened (Xlib's socket, a frame), and what the program prints would go into that.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// A board's own content, kept for the whole run: the intro reads its tables through pointers.
content::BuiltTables board_content;

// Reads and builds the content file and points the intro at it, and at its tune if it has one;
// false with one line in error.
bool use_content_file(const std::string& path, std::string& error) {
  if (!make::load_content_file(path, board_content, error)) return false;
  intro_table = content::intro_table_of(board_content);
  intro_music = {reinterpret_cast<const uint8_t*>(board_content.music.data()),
                 static_cast<uint32_t>(board_content.music.size())};
  return true;
}

// Callers hear nothing: their terminals have no AdLib, so their intro plays no tune at all.
[[maybe_unused]] bool use_content_file_silently(const std::string& path, std::string& error) {
  if (!use_content_file(path, error)) return false;
  intro_music = {nullptr, 0};
  return true;
}

int run(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "make") {
    return app::make_command(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (argc > 1 && (std::string_view(argv[1]) == "door" || std::string_view(argv[1]) == "serve")) {
#if KORVEL_HAS_CALLERS
    return app::callers_command(argv[1], std::vector<std::string>(argv + 2, argv + argc),
                                use_content_file_silently);
#else
    return not_built(argv[1][0] == 'd' ? "door" : "serve", "libtelnet");
#endif
  }
  app::Parsed parsed = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return fail(parsed.error, exit_bad_usage);
  const app::Options& options = *parsed.options;
  if (options.help) {
    write_stdout(app::usage_text());
    return support::exit_ran;
  }
  if (options.version) {
    write_stdout(app::version_text());
    return support::exit_ran;
  }
  if (options.sound && !KORVEL_HAS_SOUND) return not_built("sound", "SDL2");
  std::string error;
  if (options.intro_file && !use_content_file(*options.intro_file, error)) {
    return fail(error, exit_bad_usage);
  }
  // What the window and the recordings are called: the board's title, or the faithful intro's.
  const std::string title =
      options.intro_file ? content::title_text(board_content) : content::faithful_title;
  // With no options but --intro: a window where there is a display, else the terminal it was
  // started from.
  if (options.term || (KORVEL_HAS_TERMINAL && options.nothing_but_intro &&
                       (!KORVEL_HAS_WINDOW || !has_display()) && isatty(STDOUT_FILENO))) {
#if KORVEL_HAS_TERMINAL
    terminal::TermOptions term;
    term.sound = options.sound;
    return terminal::run(term);
#else
    return not_built("terminal host", "it");
#endif
  }

  if (options.record_file) {
#if KORVEL_HAS_CAPTURE
    return capture::record({*options.record_file,
                            options.window.scale ? options.window.scale : capture::default_scale,
                            options.script, title});
#else
    return not_built("recording", "FFmpeg");
#endif
  }
  if (!options.headless) {
#if KORVEL_HAS_WINDOW
    window::WindowOptions window = options.window;
    window.title = title;
    std::optional<int> code = window::run(window, error);
    if (code) return *code;
    return fail("cannot open a window: " + error +
                    "; without a display run it with --headless --frames N" +
                    (KORVEL_HAS_TERMINAL ? ", or in a terminal with --term" : "") + " (see --help)",
                exit_failed);
#else
    return not_built("window", "SDL2");
#endif
  }
  return headless::run_dump({options.script, options.dump_directory}, write_stdout);
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  return finish(run(argc, argv));
}
