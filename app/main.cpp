// korvel-intro: the Korvel BBS intro, in a window or headless on the virtual PC; see --help.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/build_info.h"
#include "app/options.h"
#include "hosts/headless/run.h"
#include "support/png.h"
#include "support/progress.h"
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

constexpr int exit_bad_usage = 2;
constexpr int exit_write_failed = 1;
[[maybe_unused]] constexpr int exit_no_window = 1;  // only with a window

int fail(const std::string& message, int code) {
  std::fprintf(stderr, "korvel-intro: %s\n", message.c_str());
  return code;
}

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

// Creates the directory (and its parents) and proves that a file can be made in it, before the
// first frame, so that a run that cannot dump writes nothing at all.
bool prepare_dump_directory(const std::string& directory, std::string& error) {
  std::error_code problem;
  std::filesystem::create_directories(directory, problem);
  if (problem || !std::filesystem::is_directory(directory)) {
    error = "cannot create --dump directory '" + directory + "'" +
            (problem ? ": " + problem.message() : ": not a directory");
    return false;
  }
  std::string probe = directory + "/.korvel-write-test";
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (!file) {
    error = "cannot write into --dump directory '" + directory + "'";
    return false;
  }
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

std::string frame_file_name(const std::string& directory, uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "/%05u.png", number);
  return directory + name;
}

}  // namespace

int main(int argc, char** argv) {
  app::Parsed parsed = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return fail(parsed.error, exit_bad_usage);
  const app::Options& options = *parsed.options;
  if (options.help) {
    std::fputs(app::usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(app::version_text().c_str(), stdout);
    return 0;
  }
  // With no options: a window where there is a display, else the terminal it was started from.
  if (options.term || (KORVEL_HAS_TERMINAL && argc == 1 && (!KORVEL_HAS_WINDOW || !has_display()) &&
                       isatty(STDOUT_FILENO))) {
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
  std::string error;
  if (!options.headless) {
#if KORVEL_HAS_WINDOW
    std::optional<int> code = window::run(options.window, error);
    if (code) return *code;
    return fail("cannot open a window: " + error +
                    "; without a display run it with --headless --frames N" +
                    (KORVEL_HAS_TERMINAL ? ", or in a terminal with --term" : "") + " (see --help)",
                exit_no_window);
#else
    return not_built("window", "SDL2");
#endif
  }
  if (options.dump_directory && !prepare_dump_directory(*options.dump_directory, error)) {
    return fail(error, exit_bad_usage);
  }

  // The most pictures the run can show: an Esc among --keys may end it sooner.
  support::Progress progress(options.dump_directory.value_or(""),
                             options.dump_directory ? options.script.esc_frame + 64 : 0);
  headless::Observers observers;
  observers.console = [&](std::string_view bytes) {
    progress.end();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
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
  if (dump_failed) return fail("writing frames failed: " + error, exit_write_failed);
  return code;
}
