#pragma once

// One caller, from the first byte to the hang-up, apart from the line itself: what they send
// goes in, what is due for them comes out, a frame at a time. The call goes: greeting (telnet
// options and the terminal's answers, a bounded wait), the intro (the broadcast's frames, the
// newest each time the line is free), the fade after their Esc or the frame limit, the end screen,
// a key or a few seconds, the terminal put back, the end.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/callers/caller_input.h"
#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/frame_cache.h"
#include "hosts/callers/telnet_link.h"
#include "hosts/callers/terminal_profile.h"

namespace callers {

class Broadcast;

// How long a terminal gets to answer what it is asked at the start of a call.
constexpr uint64_t greeting_ms = 1000;
// How long the end screen stays when no key is pressed.
constexpr uint64_t end_screen_ms = 5000;

struct SessionSetup {
  bool telnet = true;  // the line speaks telnet (a socket), or is raw (a pty, a local door)
  Rendering rendering = Rendering::automatic;
  uint32_t frames = 0;   // the intro ends after this many of the caller's frames; 0: Esc only
  TerminalReport known;  // what is known before the caller says anything (a pty's size)
};

class Session {
 public:
  enum class Phase : uint8_t { greeting, intro, fading, end_screen, leaving, over };

  Session(const SessionSetup& setup, const ExitRehearsal& rehearsal, FrameCache& cache,
          uint64_t now_ns);

  // The caller's bytes as they came off the line.
  void receive(const uint8_t* bytes, std::size_t count, uint64_t now_ns);
  // Time has passed or the line has room: takes the phase on and queues the next frame when the
  // line is free: nothing queued here, and, as line_free says, little still on its way in the
  // system's buffers, so that a slow line is shown the newest frame, not one seconds old.
  void step(const Broadcast& broadcast, uint64_t now_ns, bool line_free = true);
  // The caller's terminal is now columns x rows (a pty's new size; NAWS comes through receive).
  void resized(int columns, int rows);
  // The server is going down: the end screen at once, then the end.
  void end_now(uint64_t now_ns);

  // The bytes queued for the line: at most one frame's, and the answers telnet is due.
  bool has_output() const { return !queue_.empty(); }
  const char* output_data() const;
  std::size_t output_size() const;
  void sent(std::size_t count);

  Phase phase() const { return phase_; }
  bool over() const { return phase_ == Phase::over && queue_.empty(); }
  // Whether this caller is watching the broadcast (or about to).
  bool watching() const { return phase_ == Phase::greeting || phase_ == Phase::intro; }
  // When step is next needed regardless of the broadcast, or 0.
  uint64_t deadline_ns() const;

  const Profile& profile() const { return profile_; }
  const TerminalReport& report() const { return report_; }
  uint64_t frames_shown() const { return frames_shown_; }
  uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  struct Chunk {
    std::shared_ptr<const std::string> bytes;
    std::size_t offset = 0;
  };
  // Data for the caller's terminal, through telnet where the line speaks it.
  void queue(std::shared_ptr<const std::string> bytes);
  // Bytes already in the line's own terms: telnet's answers, data telnet has sent through.
  void queue_as_is(std::shared_ptr<const std::string> bytes);
  void queue(std::string bytes) { queue(std::make_shared<const std::string>(std::move(bytes))); }
  // What the caller's terminal said since the last time, taken in and forgotten.
  void handle_events();
  void begin_intro(const Broadcast& broadcast, uint64_t now_ns);
  void begin_fade(const Broadcast& broadcast, uint64_t now_ns);
  int fade_pass_shown() const;
  void show(const FrameKey& key, const std::function<const vpc::Picture&()>& picture);
  void begin_end_screen(uint64_t now_ns);
  void leave();

  const SessionSetup setup_;
  const ExitRehearsal& rehearsal_;
  FrameCache& cache_;
  Phase phase_ = Phase::greeting;
  uint64_t phase_at_ns_;
  std::optional<TelnetLink> telnet_;
  CallerInput input_;
  std::vector<CallerEvent> events_;
  TerminalReport report_;
  bool esc_pressed_ = false;
  bool key_pressed_ = false;
  bool size_answered_ = false;
  bool type_refused_ = false;  // WONT TERMINAL-TYPE: no type will come
  Profile profile_;

  std::deque<Chunk> queue_;
  std::shared_ptr<Encoded> shown_;
  uint64_t first_frame_ = 0;  // the broadcast's frame before this caller's first
  std::shared_ptr<const vpc::Picture> esc_picture_;
  uint64_t esc_frame_ = 0;
  std::unique_ptr<vpc::Picture> fade_picture_;
  uint64_t frames_shown_ = 0;
  uint64_t bytes_sent_ = 0;
};

}  // namespace callers
