#include "hosts/capture/record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/music/music.h"
#include "core/palette/palette.h"
#include "hosts/capture/end_screen.h"
#include "hosts/capture/geometry.h"
#include "hosts/capture/sink.h"
#include "hosts/headless/run.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/output_file.h"
#include "support/png.h"
#include "support/progress.h"
#include "support/stop_signals.h"
#include "support/text_screen.h"
#include "vpc/picture.h"
#include "vpc/sound_track.h"

namespace capture {
namespace {

// A file that cannot be recorded into is refused before the intro runs, like a bad option.
constexpr int exit_cannot_write = support::exit_bad_usage;
using support::exit_failed;
using support::fail;

// The signal that stopped the capture, or 0.
int interrupted_by() {
  return support::StopSignals::caught();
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

// "rec/.gif" and ".mkv" would be hidden files named only by their extension.
bool has_a_name_before_its_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.find_last_of('.') > name;
}

// The user's name for the file in every message, never the temporary one a library reports.
std::string naming(std::string message, const support::OutputFile& file) {
  const std::string& temporary = file.temporary();
  if (temporary.empty()) return message;
  for (std::size_t at = message.find(temporary); at != std::string::npos;
       at = message.find(temporary, at + file.path().size())) {
    message.replace(at, temporary.size(), file.path());
  }
  return message;
}

// The tune as the chip plays it, from the first picture on: samples go to the sink in step with
// the pictures, the first at the start of the retrace the first picture is shown from.
class Sound {
 public:
  explicit Sound(Sink& sink) : sink_(sink), track_(std::make_unique<vpc::SoundTrack>()) {
    track_->start(&Sound::take, this);
  }

  void write(uint64_t sample, uint8_t reg, uint8_t value) { track_->write(sample, reg, value); }

  // The capture's first picture is shown from retrace `retrace`: what the chip made before it
  // (the tune's start-up, silent) is not kept.
  void begin(uint32_t retrace) {
    track_->run_to(vpc::sample_of_retrace(retrace));
    first_retrace_ = retrace;
    started_ = true;
  }

  // Everything up to the start of the capture's picture number `picture` (from 0), one retrace
  // a picture.
  void to_picture(uint32_t picture) {
    if (started_) track_->run_to(vpc::sample_of_retrace(uint64_t{first_retrace_} + picture));
  }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  static void take(void* context, const int16_t* samples, uint32_t count) {
    auto* sound = static_cast<Sound*>(context);
    if (!sound->started_ || sound->failed_) return;
    sound->failed_ = !sound->sink_.sound(samples, count, sound->error_);
  }

  Sink& sink_;
  std::unique_ptr<vpc::SoundTrack> track_;
  bool started_ = false;
  uint32_t first_retrace_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

std::optional<Format> format_from_path(const std::string& path) {
  const std::string extension = lower_case_extension(path);
  if (extension == "mkv") return Format::mkv;
  if (extension == "mp4") return Format::mp4;
  if (extension == "webm") return Format::webm;
  if (extension == "gif") return Format::gif;
  if (extension == "png") return Format::png;
  if (extension == "wav") return Format::wav;
  return std::nullopt;
}

int record(const Recording& recording) {
  const std::optional<Format> format = format_from_path(recording.path);
  if (!format) {
    return fail("--record " + recording.path +
                    ": the name must end in .mkv, .mp4, .webm, .gif, .png or .wav",
                exit_cannot_write);
  }
  if (!has_a_name_before_its_extension(recording.path)) {
    return fail("--record " + recording.path + ": the file needs a name before its extension",
                exit_cannot_write);
  }
  struct stat about {};
  if (stat(recording.path.c_str(), &about) == 0 && S_ISDIR(about.st_mode)) {
    return fail("--record " + recording.path + ": is a directory", exit_cannot_write);
  }
  // Without --frames, one pass of the text the intro shows, known only now that a board's content
  // is in place: a key for a frame after the fade would never reach the keyboard.
  headless::Script script = recording.script;
  if (script.esc_frame == 0) {
    script.esc_frame = default_frames();
    const uint32_t last = script.esc_frame + fade_frames;
    for (const headless::ScriptedByte& key : script.keys) {
      if (key.frame <= last) continue;
      return fail("--keys item for frame " + std::to_string(key.frame) +
                      " is after the run's end: Esc in frame " + std::to_string(script.esc_frame) +
                      " (the default --frames, one pass of the text), the fade's last frame " +
                      std::to_string(last),
                  exit_cannot_write);
    }
  }
  const bool screenshot = *format == Format::png;
  const bool sound_only = *format == Format::wav;
  const bool has_tune = intro_music.size != 0;
  if (sound_only && !has_tune) {
    return fail("--record " + recording.path + ": this intro has no tune, so no sound to record",
                exit_cannot_write);
  }
  // Pictures and sound together where the container takes both; .gif and .png are pictures only.
  const bool with_sound = has_tune && !screenshot && *format != Format::gif;
  std::string error;

  support::ConsoleFont font;
  if (!screenshot && !sound_only && !support::load_any_console_font(font, error)) {
    return fail("no font for the end screen: " + error, exit_cannot_write);
  }

  // Whether the file can be made at all is found out now, not after the run.
  support::OutputFile file;
  if (!file.create(recording.path, error))
    return fail("cannot record: " + error, exit_cannot_write);
  const support::StopSignals stop_signals;
  std::unique_ptr<Sink> sink;
  if (*format == Format::gif) {
    sink = open_gif(file.temporary(), recording.scale, recording.title, error);
  } else if (sound_only) {
    sink = open_wav(file, error);
  } else if (!screenshot) {
    sink =
        open_video(*format, file.temporary(), recording.scale, recording.title, with_sound, error);
  } else {
    file.abandon();  // the screenshot is one PNG written whole at the end
  }
  if (!sink && !screenshot) return fail("cannot record: " + naming(error, file), exit_cannot_write);

  const uint32_t intro_frames = script.esc_frame;
  const uint32_t held_frames = end_screen_frames(intro_frames + fade_frames);
  support::Progress progress(recording.path,
                             screenshot ? intro_frames : intro_frames + fade_frames + held_frames);

  bool failed = false;
  const auto last_intro = std::make_unique<vpc::Picture>();
  headless::Observers observers;
  std::unique_ptr<Sound> sound;
  if (with_sound) {
    sound = std::make_unique<Sound>(*sink);
    observers.opl_write = [&](uint64_t sample, uint8_t reg, uint8_t value) {
      sound->write(sample, reg, value);
    };
  }
  uint32_t pictures = 0;  // given to the sink so far
  // The end text goes to standard output, after the progress bar, as lines of what the screen
  // shows.
  bool printed = false;
  observers.console = [&](std::string_view bytes) { printed = printed || !bytes.empty(); };
  observers.stop = [] { return interrupted_by() != 0; };
  observers.picture = [&](vpc::Moment moment, uint32_t number) {
    if (failed || interrupted_by()) return;
    const vpc::Machine& pc = vpc::machine;
    if (screenshot) {
      if (moment == vpc::Moment::esc_test) vpc::take_picture(*last_intro);
    } else {
      // The sound up to where this picture starts, then the picture.
      if (sound) {
        if (pictures == 0) sound->begin(pc.retraces);
        sound->to_picture(pictures);
      }
      failed =
          !sink->add({vpc::screen_width, vpc::screen_height, pc.graphics_memory, pc.dac}, error);
      if (sound && sound->failed() && !failed) {
        failed = true;
        error = sound->error();
      }
      ++pictures;
    }
    progress.update(number);
  };
  const int code = headless::run(script, observers);

  bool complete = false;
  if (!failed && !interrupted_by() && screenshot) {
    failed = !support::write_four_by_three_png(recording.path, vpc::view_of(*last_intro),
                                               recording.scale, error);
    complete = !failed;
  }
  if (!failed && !interrupted_by() && !screenshot) {
    // The end screen, as the text mode shows it once the intro has exited.
    const vpc::Machine& pc = vpc::machine;
    std::vector<uint8_t> text(text_screen_width * text_screen_height);
    for (uint32_t frame = 0; frame < held_frames && !failed && !interrupted_by(); ++frame) {
      // The notes the Esc keyed off die away under the end screen, as the machine plays them on.
      if (sound) sound->to_picture(pictures);
      if (!sound_only) failed = !sink->add(end_screen_picture(pc, font, frame, text.data()), error);
      failed = failed || (sound && sound->failed());
      ++pictures;
      progress.update(intro_frames + fade_frames + frame + 1);
    }
    // To the end of the last picture, the length of the pictures to the sample.
    if (sound && !failed && !interrupted_by()) sound->to_picture(pictures);
    if (sound && sound->failed()) {
      if (error.empty()) error = sound->error();
      failed = true;
    }
    if (!failed && !interrupted_by()) failed = !sink->finish(error);
    sink.reset();
    // The one moment the file appears under its own name, complete; an older one is replaced
    // in the same step.
    if (!failed && !interrupted_by()) complete = file.commit(error);
    failed = failed || (!interrupted_by() && !complete);
  }
  const std::string reason = naming(error, file);
  sink.reset();
  file.abandon();
  progress.end();
  // An end screen written into text memory prints nothing; it is on screen once the intro exits.
  if (printed || vpc::machine.exited) {
    const std::string text = support::screen_as_text(vpc::machine);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if (interrupted_by()) {
    // Too late to stop a file already complete; otherwise nothing of it is left.
    if (!complete) support::say("interrupted; nothing written");
    return support::exit_signalled(interrupted_by());
  }
  if (failed) return fail("recording failed: " + reason, exit_failed);
  return code;
}

}  // namespace capture
