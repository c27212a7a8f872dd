#include "hosts/headless/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "core/palette/palette.h"
#include "hosts/headless/dro.h"
#include "hosts/headless/run.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/output_file.h"
#include "support/png.h"
#include "support/progress.h"
#include "support/text_screen.h"

namespace headless {
namespace {

using support::exit_bad_usage;
using support::exit_failed;
using support::fail;

std::string frame_file_name(const std::string& directory, uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "/%05u.png", number);
  return directory + name;
}

// An end screen written into text memory is dumped beside the frames as this, drawn as the window
// draws it.
constexpr const char* end_screen_file = "end.png";
// A board's tune leaves its register writes beside the frames as this.
constexpr const char* opl_capture_file = "opl.dro";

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

}  // namespace

int run_dump(const HeadlessOptions& options,
             const std::function<void(std::string_view bytes)>& write_stdout) {
  std::string error;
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
  Observers observers;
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
  const bool dump_music = options.dump_directory && intro_music.size > 0;
  std::vector<OplWrite> opl_writes;
  if (dump_music) {
    observers.opl_write = [&](uint64_t sample, uint8_t reg, uint8_t value) {
      opl_writes.push_back({sample, reg, value});
    };
  }

  int code = run(options.script, observers);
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
  // The run's length: to its last retrace, where the notes that Esc keyed off are dying away.
  if (dump_music && !write_dro(*options.dump_directory + "/" + opl_capture_file, opl_writes,
                               vpc::sample_of_retrace(vpc::machine.retraces), error)) {
    return fail(error, exit_failed);
  }
  return code;
}

}  // namespace headless
