#include "support/sound_output.h"

#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "core/music/music.h"
#include "support/message.h"
#include "vpc/virtual_pc.h"

namespace support {
namespace {

// The device takes this many samples at a time: 10 ms at the 48,000 Hz most devices run at (a
// whole number of milliseconds, which SDL's disk driver keeps time in).
constexpr uint16_t device_buffer_samples = 480;
constexpr int wanted_rate = 48000;
// Quieter than this the chip is silent: its output settles within a step or two of zero, not
// on it, once every note has died away.
constexpr int16_t silent_below = 16;

// The device's samples that one retrace lasts.
uint32_t samples_of_a_frame(uint32_t rate) {
  return static_cast<uint32_t>(uint64_t{rate} * vpc::clock_units_per_retrace /
                               vpc::clock_units_per_second);
}

// ALSA's library prints a paragraph of its own on standard error when there is no sound card;
// the one line that says so is ours. SDL loads the same library, and its handler is the
// library's, so it is set here first, through the library itself, without its headers.
extern "C" void no_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&no_alsa_errors);
  }
  // Left open: closed, it could be unloaded before SDL loads it, the handler with it.
}

// The threads SDL and the sound servers' libraries start take no signals: those are the host's
// to take (support/stop_signals.h) on the thread that waits for them.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

QueueLimits queue_limits(uint32_t rate) {
  const uint32_t frame = samples_of_a_frame(rate);
  return {2 * frame, 6 * frame};
}

QueueStep queue_step(const QueueLimits& limits, uint32_t queued, uint32_t fresh) {
  QueueStep step;
  const uint32_t dry_silence = queued == 0 ? limits.prefill : 0;
  if (uint64_t{queued} + dry_silence + fresh <= limits.most) {
    step.silence = dry_silence;
    return step;
  }
  if (queued > limits.most) {
    step.clear = true;
    queued = 0;
  }
  const uint32_t room = queued < limits.prefill ? limits.prefill - queued : 0;
  const uint32_t kept = std::min(fresh, room);
  step.silence = room - kept;
  step.dropped = fresh - kept;
  return step;
}

bool SoundOutput::open() {
  if (intro_music.size == 0 || device_ != 0) return false;
  // A window's SDL has its hint set already; the terminal's is started here.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  quiet_alsa();
  const SignalsBlocked blocked;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    say(std::string("no sound: ") + SDL_GetError() + "; the intro runs silent");
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = wanted_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = device_buffer_samples;
  // A callback of our own rather than SDL_QueueAudio: for that SDL gives its thread a 64 KiB
  // stack, which pthread_create refuses once a library with much thread-local storage (Mesa's
  // software renderer) is loaded.
  wanted.callback = &SoundOutput::pull;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // The device's own rate, which the resampler makes; SDL converts the rest (mono to the
  // speakers there are).
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  std::string error;
  if (device == 0) {
    error = SDL_GetError();
  } else if (!resampler_.open(static_cast<uint32_t>(got.freq), SampleFormat::s16, error)) {
    SDL_CloseAudioDevice(device);
  } else {
    device_ = device;
  }
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    say("no sound: " + error + "; the intro runs silent");
    return false;
  }
  limits_ = queue_limits(static_cast<uint32_t>(got.freq));
  track_.start(&SoundOutput::take, this);
  return true;
}

void SoundOutput::opl_write(void* self, uint64_t sample, uint8_t reg, uint8_t value) {
  auto& sound = *static_cast<SoundOutput*>(self);
  if (sound.device_ != 0) sound.track_.write(sample, reg, value);
}

void SoundOutput::take(void* self, const int16_t* samples, uint32_t count) {
  auto& sound = *static_cast<SoundOutput*>(self);
  for (uint32_t i = count; i > 0; --i) {
    if (samples[i - 1] >= silent_below || samples[i - 1] <= -silent_below) {
      sound.last_loud_ = sound.track_.samples_made() + i;
      break;
    }
  }
  sound.resampler_.push(samples, count, sound.fresh_);
}

// On SDL's thread, the device locked: what is queued, silence where it ran dry.
void SoundOutput::pull(void* self, uint8_t* stream, int length) {
  auto& sound = *static_cast<SoundOutput*>(self);
  const size_t wanted = static_cast<size_t>(length) / sizeof(int16_t);
  const size_t given = std::min(wanted, sound.queue_.size() - sound.read_);
  std::memcpy(stream, sound.queue_.data() + sound.read_, given * sizeof(int16_t));
  std::memset(stream + given * sizeof(int16_t), 0, (wanted - given) * sizeof(int16_t));
  sound.read_ += given;
}

uint32_t SoundOutput::queued() {
  SDL_LockAudioDevice(device_);
  const auto count = static_cast<uint32_t>(queue_.size() - read_);
  SDL_UnlockAudioDevice(device_);
  return count;
}

void SoundOutput::queue(const int16_t* samples, uint32_t count, bool clear_first) {
  SDL_LockAudioDevice(device_);
  // What was played goes from the front once it is as much as what waits.
  if (clear_first || read_ == queue_.size()) {
    queue_.clear();
    read_ = 0;
  } else if (read_ >= queue_.size() - read_) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
  if (samples) {
    queue_.insert(queue_.end(), samples, samples + count);
  } else {
    queue_.resize(queue_.size() + count, 0);
  }
  SDL_UnlockAudioDevice(device_);
}

void SoundOutput::queue_fresh(uint32_t from) {
  const auto* samples = reinterpret_cast<const int16_t*>(fresh_.data());
  const auto count = static_cast<uint32_t>(fresh_.size() / sizeof(int16_t));
  if (from < count) queue(samples + from, count - from, false);
  fresh_.clear();
}

void SoundOutput::frames_run(uint64_t retraces) {
  if (device_ == 0) return;
  track_.run_to(vpc::sample_of_retrace(retraces));
  if (muted_ || held_) {
    fresh_.clear();
    return;
  }
  const uint32_t waiting = queued();
  const auto fresh = static_cast<uint32_t>(fresh_.size() / sizeof(int16_t));
  const QueueStep step = queue_step(limits_, waiting, fresh);
  if (waiting == 0 && !emptied_) ++ran_dry_;
  emptied_ = false;
  if (step.clear || step.silence) queue(nullptr, step.silence, step.clear);
  queue_fresh(step.dropped);
  dropped_ += step.dropped + (step.clear ? waiting : 0);
  const uint32_t now_waiting = queued();
  least_queued_ = std::min(least_queued_, now_waiting);
  most_queued_ = std::max(most_queued_, now_waiting);
  ++runs_;
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

void SoundOutput::empty() {
  SDL_PauseAudioDevice(device_, 1);
  queue(nullptr, 0, true);
  emptied_ = true;
}

void SoundOutput::hold() {
  if (device_ == 0 || held_) return;
  held_ = true;
  if (!muted_) empty();
}

void SoundOutput::go_on() {
  if (device_ == 0 || !held_) return;
  held_ = false;
  // Queued again from the next run of frames on, the prefill first.
  if (!muted_ && started_) SDL_PauseAudioDevice(device_, 0);
}

void SoundOutput::set_muted(bool muted) {
  if (device_ == 0 || muted == muted_) return;
  muted_ = muted;
  if (held_) return;
  if (muted) {
    empty();
  } else if (started_) {
    SDL_PauseAudioDevice(device_, 0);
  }
}

void SoundOutput::play_out(uint64_t most_samples) {
  if (device_ == 0 || muted_ || held_) return;
  // A note released is silent within a fraction of a second; a tenth of one with nothing in it
  // says so.
  const uint64_t quiet = vpc::opl_samples_per_second / 10;
  const uint64_t end = track_.samples_made() + most_samples;
  while (track_.samples_made() < end && track_.samples_made() - last_loud_ < quiet) {
    track_.run_to(std::min(end, track_.samples_made() + vpc::SoundTrack::block_samples));
  }
  resampler_.finish(fresh_);
  queue_fresh(0);
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

void SoundOutput::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  fresh_.clear();
}

std::string SoundOutput::report() const {
  if (runs_ == 0) return "no sound played";
  const uint32_t rate = resampler_.rate();
  auto ms = [&](uint32_t samples) {
    return std::to_string(uint64_t{samples} * 1000 / rate) + " ms";
  };
  return "sound at " + std::to_string(rate) + " Hz: " + std::to_string(least_queued_) + " to " +
         std::to_string(most_queued_) + " samples queued after a run of frames (" +
         ms(least_queued_) + " to " + ms(most_queued_) + "; the prefill " + ms(limits_.prefill) +
         ", at most " + ms(limits_.most) + "), ran dry " + std::to_string(ran_dry_) + " times, " +
         std::to_string(dropped_) + " samples dropped";
}

}  // namespace support
