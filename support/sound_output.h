#pragma once

// A board's tune on the desktop's sound device, for the hosts that show the intro as it runs:
// the window, and the terminal when asked (--sound). The virtual PC's AdLib writes go into the
// sound track (vpc/sound_track.h), its samples through the resampler (support/resampler.h) to
// the device's rate, and onto SDL2's audio queue after each run of frames. Picture and sound
// come from the one retrace clock, so keeping them in step is keeping the queue short: a little
// silence ahead of the first samples (and again whenever the queue ran dry), and the oldest
// samples dropped once more than a few frames' worth wait, as after a stall (a window dragged,
// the process stopped and continued), so that the sound is never seconds behind the picture.
//
// Nothing is opened for an intro without a tune. A device that cannot be opened is one line on
// standard error and the intro runs silent.

#include <cstdint>
#include <string>
#include <vector>

#include "support/resampler.h"
#include "vpc/sound_track.h"

namespace support {

// What a host's loop tells the sound, so that a host built without it needs none of it.
class Sound {
 public:
  // Retrace number `retraces` and its frame have run: the sound up to that retrace goes to the
  // device.
  virtual void frames_run(uint64_t retraces) = 0;
  // The process is about to stop (Ctrl+Z): nothing more is heard, what waits is thrown away.
  virtual void hold() = 0;
  // After hold(): the sound joins the frames as they run again.
  virtual void go_on() = 0;

 protected:
  ~Sound() = default;
};

// How many samples may wait in the device's queue, in the device's samples.
struct QueueLimits {
  uint32_t prefill;  // silence ahead of the first samples, and after the queue ran dry
  uint32_t most;     // more than this waiting after a run of frames: the oldest are dropped
};

// The queue's limits at a device's rate: a prefill of two frames, at most six frames waiting.
QueueLimits queue_limits(uint32_t rate);

// What to do with the samples a run of frames made (fresh) when queued are still waiting.
struct QueueStep {
  bool clear = false;    // throw away what waits: it alone is over the limit
  uint32_t silence = 0;  // then queue this much silence
  uint32_t dropped = 0;  // and the fresh samples but this many of the oldest
};

// A queue that ran dry gets the prefill again; one over the limit is cut back to the prefill,
// the fresh samples' oldest going first, since they are the latest to be heard.
QueueStep queue_step(const QueueLimits& limits, uint32_t queued, uint32_t fresh);

class SoundOutput final : public Sound {
 public:
  SoundOutput() = default;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;
  ~SoundOutput() { close(); }

  // With a tune (intro_music), before the intro starts: the sound device opened and the sound
  // track started. Without one, false and nothing touched; a device that cannot be opened,
  // false and one line on standard error.
  bool open();
  bool playing() const { return device_ != 0; }

  // For vpc::Hooks::opl_write, its context this SoundOutput.
  static void opl_write(void* self, uint64_t sample, uint8_t reg, uint8_t value);

  void frames_run(uint64_t retraces) override;
  void hold() override;
  void go_on() override;

  // Muted, the tune goes on unheard, so that it comes back in step.
  void set_muted(bool muted);
  bool muted() const { return muted_; }

  // The intro has ended: the notes dying away, until they are silent but at most most_samples
  // of the chip's, queued at once, since no picture is left to keep in step with.
  void play_out(uint64_t most_samples);

  // The device closed at once, whatever it still had to play; later writes go nowhere.
  void close();

  // How the queue fared, one line, for KORVEL_WINDOW_STATS.
  std::string report() const;

 private:
  static void take(void* self, const int16_t* samples, uint32_t count);
  static void pull(void* self, uint8_t* stream, int length);
  uint32_t queued();
  // count samples, or silence for null; what waits thrown away first if clear_first.
  void queue(const int16_t* samples, uint32_t count, bool clear_first);
  // The fresh samples but the first `from`.
  void queue_fresh(uint32_t from);
  void empty();  // paused, nothing waiting

  uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 when none is open
  bool muted_ = false;
  bool held_ = false;
  bool started_ = false;  // the device has been unpaused once
  bool emptied_ = true;   // the queue is empty because it was emptied, not because it ran dry
  vpc::SoundTrack track_;
  Resampler resampler_;
  QueueLimits limits_{};
  std::vector<uint8_t> fresh_;  // resampled and not yet queued
  // What the device plays, from read_ on; the device's lock keeps its thread out.
  std::vector<int16_t> queue_;
  size_t read_ = 0;
  uint64_t last_loud_ = 0;  // the chip's last sample that was not silence, plus one
  // For the report: the queue after each run of frames, its running dry, what was dropped.
  uint32_t least_queued_ = UINT32_MAX;
  uint32_t most_queued_ = 0;
  uint32_t ran_dry_ = 0;
  uint64_t dropped_ = 0;
  uint64_t runs_ = 0;
};

}  // namespace support
