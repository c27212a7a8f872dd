#include "hosts/capture/record.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/capture/geometry.h"
#include "hosts/capture/sink.h"
#include "support/png.h"
#include "support/progress.h"
#include "support/text_screen.h"
#include "vpc/picture.h"

namespace capture {
namespace {

static_assert(text_screen_width == support::pixels_wide &&
              text_screen_height == support::pixels_high);

constexpr int exit_cannot_write = 2;
constexpr int exit_failed = 1;

volatile std::sig_atomic_t interrupted_by = 0;

extern "C" void on_interrupt(int signal) {
  interrupted_by = signal;
}

int fail(const std::string& message, int code) {
  std::fprintf(stderr, "korvel-intro: %s\n", message.c_str());
  return code;
}

std::string lower_case_extension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Everything that must go if the capture stops before it is complete.
struct Abandon {
  std::unique_ptr<Sink>* sink;
  const std::string* temporary;
  support::Progress* progress;

  [[noreturn]] void now(int signal) const {
    sink->reset();
    std::remove(temporary->c_str());
    progress->end();
    std::fprintf(stderr, "korvel-intro: interrupted; nothing written\n");
    std::exit(128 + signal);
  }
};

}  // namespace

std::optional<Format> format_from_path(const std::string& path) {
  const std::string extension = lower_case_extension(path);
  if (extension == "mkv") return Format::mkv;
  if (extension == "mp4") return Format::mp4;
  if (extension == "webm") return Format::webm;
  if (extension == "gif") return Format::gif;
  if (extension == "png") return Format::png;
  return std::nullopt;
}

int record(const Recording& recording) {
  const std::optional<Format> format = format_from_path(recording.path);
  if (!format) {
    return fail(
        "--record " + recording.path + ": the name must end in .mkv, .mp4, .webm, .gif or .png",
        exit_cannot_write);
  }
  const bool screenshot = *format == Format::png;
  const std::string temporary = recording.path + ".part";
  std::string error;

  support::ConsoleFont font;
  if (!screenshot && !support::load_any_console_font(font, error)) {
    return fail("no font for the end screen: " + error, exit_cannot_write);
  }

  // From here on a signal only marks the capture as stopped; the temporary file goes with it.
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  std::unique_ptr<Sink> sink;
  if (*format == Format::gif) {
    sink = open_gif(temporary, recording.scale, error);
  } else if (!screenshot) {
    sink = open_video(*format, temporary, recording.scale, error);
  } else if (std::FILE* probe = std::fopen(temporary.c_str(), "wb")) {
    std::fclose(probe);  // the screenshot is written at the end; fail now, not after the run
  } else {
    error = temporary + ": " + std::strerror(errno);
  }
  if (!sink && !screenshot) {
    std::remove(temporary.c_str());
    return fail("cannot record: " + error, exit_cannot_write);
  }
  if (screenshot && !error.empty()) return fail("cannot record: " + error, exit_cannot_write);

  const uint32_t intro_frames = recording.script.esc_frame;
  const uint32_t fade_frames = 64;
  const uint32_t held_frames = end_screen_frames(intro_frames + fade_frames);
  support::Progress progress(recording.path,
                             screenshot ? intro_frames : intro_frames + fade_frames + held_frames);
  const Abandon abandon{&sink, &temporary, &progress};
  if (interrupted_by) abandon.now(interrupted_by);

  bool failed = false;
  const auto last_intro = std::make_unique<vpc::Picture>();
  headless::Observers observers;
  // The end text goes to standard output as without --record, but after the progress bar.
  std::string console;
  observers.console = [&](std::string_view bytes) { console.append(bytes); };
  observers.picture = [&](vpc::Moment moment, uint32_t number) {
    if (interrupted_by) abandon.now(interrupted_by);
    if (failed) return;
    const vpc::Machine& pc = vpc::machine;
    if (screenshot) {
      if (moment == vpc::Moment::esc_test) vpc::take_picture(*last_intro);
    } else {
      failed =
          !sink->add({vpc::screen_width, vpc::screen_height, pc.graphics_memory, pc.dac}, error);
    }
    progress.update(number);
  };
  const int code = headless::run(recording.script, observers);

  if (!failed && screenshot) {
    failed = !support::write_four_by_three_png(temporary, vpc::view_of(*last_intro),
                                               recording.scale, error);
  }
  if (!failed && !screenshot) {
    // The end screen, as the text mode shows it once the intro has exited.
    const vpc::Machine& pc = vpc::machine;
    std::vector<uint8_t> text(text_screen_width * text_screen_height);
    for (uint32_t frame = 0; frame < held_frames && !failed; ++frame) {
      if (interrupted_by) abandon.now(interrupted_by);
      // Only the cursor changes.
      if (frame == 0 || support::cursor_shown(frame) != support::cursor_shown(frame - 1)) {
        support::draw_text_screen(pc, font, support::cursor_shown(frame), text.data());
      }
      failed = !sink->add({text_screen_width, text_screen_height, text.data(), pc.dac}, error);
      progress.update(intro_frames + fade_frames + frame + 1);
    }
    if (!failed) failed = !sink->finish(error);
  }
  if (interrupted_by) abandon.now(interrupted_by);
  // The one moment the file appears under its own name, complete.
  if (!failed && std::rename(temporary.c_str(), recording.path.c_str()) != 0) {
    error = recording.path + ": " + std::strerror(errno);
    failed = true;
  }
  progress.end();
  std::fwrite(console.data(), 1, console.size(), stdout);
  std::fflush(stdout);
  if (!failed && interrupted_by) return 128 + interrupted_by;  // too late to stop: it is complete
  if (failed) {
    sink.reset();
    std::remove(temporary.c_str());
    return fail("recording failed: " + error, exit_failed);
  }
  return code;
}

}  // namespace capture
