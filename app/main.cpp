// korvel-intro: the Korvel BBS intro, in a window or headless on the virtual PC; see --help.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/build_info.h"
#include "app/make_command.h"
#include "app/options.h"
#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "core/palette/palette.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/output_file.h"
#include "support/png.h"
#include "support/progress.h"
#include "support/text_screen.h"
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

std::string frame_file_name(const std::string& directory, uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "/%05u.png", number);
  return directory + name;
}

// An end screen written into text memory is dumped beside the frames as this, drawn as the window
// draws it.
constexpr const char* end_screen_file = "end.png";

// A frame file's name: five digits and .png, or the end screen's.
bool is_frame_name(const std::string& name) {
  if (name == end_screen_file) return true;
  if (name.size() != 9 || name.compare(5, 4, ".png") != 0) return false;
  for (int i = 0; i < 5; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Creates the directory (and its parents) and proves that a file can be made in it, before the
// first frame, so that a run that cannot dump writes nothing at all. A directory that already
// holds frames is refused: a shorter run would leave the older run's later frames among its own.
bool prepare_dump_directory(const std::string& directory, std::string& error) {
  namespace fs = std::filesystem;
  const std::string name = "--dump directory '" + support::shown(directory) + "'";
  std::error_code problem;
  if (fs::is_symlink(fs::symlink_status(directory, problem)) && !fs::exists(directory, problem)) {
    std::string target = fs::read_symlink(directory, problem).string();
    error = name + " is a symbolic link to '" + support::shown(target) + "', which does not exist";
    return false;
  }
  problem.clear();
  fs::create_directories(directory, problem);
  if (problem || !fs::is_directory(directory)) {
    error = "cannot create " + name + (problem ? ": " + problem.message() : ": not a directory");
    return false;
  }
  std::size_t frames = 0;
  for (fs::directory_iterator entry(directory, problem), end; !problem && entry != end;
       entry.increment(problem)) {
    if (is_frame_name(entry->path().filename().string())) ++frames;
  }
  if (problem) {
    error = "cannot read " + name + ": " + problem.message();
    return false;
  }
  if (frames > 0) {
    error = name + " already holds " + std::to_string(frames) + " frame file" +
            (frames == 1 ? "" : "s") + "; empty it or name another";
    return false;
  }
  support::OutputFile probe;
  if (!probe.create(frame_file_name(directory, 1), error)) {
    const int reason = errno;
    error = "cannot write into " + name + ": " + std::strerror(reason);
    return false;
  }
  return true;  // the probe is removed on the way out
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
  fail(std::string("cannot write standard output: ") + std::strerror(stdout_error), 0);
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

// Reads and builds the content file and points the intro at it; false with one line in error.
bool use_content_file(const std::string& path, std::string& error) {
  if (!make::load_content_file(path, board_content, error)) return false;
  intro_table = content::intro_table_of(board_content);
  return true;
}

int run(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "make") {
    return app::make_command(std::vector<std::string>(argv + 2, argv + argc));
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
  std::string error;
  if (options.intro_file && !use_content_file(*options.intro_file, error)) {
    return fail(error, exit_bad_usage);
  }
  // With no options but --intro: a window where there is a display, else the terminal it was
  // started from.
  if (options.term || (KORVEL_HAS_TERMINAL && options.nothing_but_intro &&
                       (!KORVEL_HAS_WINDOW || !has_display()) && isatty(STDOUT_FILENO))) {
#if KORVEL_HAS_TERMINAL
    return terminal::run({});
#else
    return not_built("terminal host", "it");
#endif
  }

  if (options.record_file) {
#if KORVEL_HAS_CAPTURE
    return capture::record({*options.record_file,
                            options.window.scale ? options.window.scale : capture::default_scale,
                            options.script});
#else
    return not_built("recording", "FFmpeg");
#endif
  }
  if (!options.headless) {
#if KORVEL_HAS_WINDOW
    std::optional<int> code = window::run(options.window, error);
    if (code) return *code;
    return fail("cannot open a window: " + error +
                    "; without a display run it with --headless --frames N" +
                    (KORVEL_HAS_TERMINAL ? ", or in a terminal with --term" : "") + " (see --help)",
                exit_failed);
#else
    return not_built("window", "SDL2");
#endif
  }
  if (options.dump_directory && !prepare_dump_directory(*options.dump_directory, error)) {
    return fail(error, exit_bad_usage);
  }
  // Found now rather than after the run, which would then have dumped its frames for nothing.
  const bool dump_end_screen = options.dump_directory && !intro_table.end_text;
  support::ConsoleFont font;
  if (dump_end_screen && !support::load_any_console_font(font, error)) {
    return fail("no font for the end screen's " + std::string(end_screen_file) + ": " + error,
                exit_bad_usage);
  }

  // The most pictures the run can show: an Esc among --keys may end it sooner.
  support::Progress progress(options.dump_directory.value_or(""),
                             options.dump_directory ? options.script.esc_frame + fade_frames : 0);
  headless::Observers observers;
  observers.console = [&](std::string_view bytes) {
    progress.end();
    write_stdout(bytes);
  };
  bool dump_failed = false;
  if (options.dump_directory) {
    observers.picture = [&](vpc::Moment, uint32_t number) {
      progress.update(number);
      if (dump_failed) return;
      const vpc::Machine& pc = vpc::machine;
      if (!support::write_frame_png(frame_file_name(*options.dump_directory, number),
                                    pc.graphics_memory, pc.dac, error)) {
        dump_failed = true;
      }
    };
  }

  int code = headless::run(options.script, observers);
  // An end screen written straight into text memory printed nothing: what it shows goes out.
  if (!intro_table.end_text && vpc::machine.exited)
    write_stdout(support::screen_as_text(vpc::machine));
  // As the window first shows it: the cursor and the blinking characters on.
  if (dump_end_screen && !dump_failed && vpc::machine.exited) {
    std::vector<uint8_t> text(support::pixels_wide * support::pixels_high);
    support::draw_text_screen(vpc::machine, font, support::cursor_shown(0), text.data(),
                              support::blinking_shown(0));
    dump_failed = !support::write_indexed_png(*options.dump_directory + "/" + end_screen_file,
                                              support::pixels_wide, support::pixels_high,
                                              text.data(), vpc::machine.dac, error);
  }
  if (dump_failed) return fail("writing frames failed: " + error, exit_failed);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  return finish(run(argc, argv));
}
