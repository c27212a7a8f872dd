#pragma once

// The one loop that keeps the intro in step with a VGA on the wall clock, for the hosts that show
// it as it runs (the window, the terminal). Retrace k is due retrace_due_ns(k) after the mode set
// (vpc/retrace_clock.h); the pacer runs every retrace that is due, none skipped and none early,
// hands the keyboard the keys due by each one just after it, and lets the host show the newest
// picture after each run of them. Falling far behind, it runs a bounded number before it looks
// at the host's input again, so a window stays responsive after the process was stopped a while.
//
// A host supplies only what is its own: its clock reading, how to read input, how to wait for
// time or input, which keys are due, and how to present. All inline, so that a host needs no
// more than the virtual PC to use it.

#include <cstdint>
#include <vector>

#include "core/platform/platform.h"
#include "core/runtime/sequence.h"
#include "vpc/retrace_clock.h"
#include "vpc/virtual_pc.h"

namespace support {

class PacedHost {
 public:
  // Nanoseconds since the mode set on the host's wall clock.
  virtual uint64_t now_ns() = 0;
  // Takes in whatever input has come, without waiting.
  virtual void read_input() = 0;
  // Whether the user or the system has asked to stop (a closed window, a signal).
  virtual bool stop_asked() = 0;
  // Sleeps until deadline_ns, or less when input arrives; taking it in here is up to the host.
  virtual void wait_until(uint64_t deadline_ns) = 0;
  // Appends the keyboard's bytes due just after retrace number `retrace`, due at due_ns.
  virtual void keys_due(uint64_t retrace, uint64_t due_ns, std::vector<uint8_t>& bytes) = 0;
  // Retrace number `retrace` has begun and its keys are in; its frame runs next.
  virtual void retrace_run(uint64_t /*retrace*/) {}
  // A run of retraces is over: the newest picture may be shown.
  virtual void present() {}

 protected:
  ~PacedHost() = default;
};

class Pacer {
 public:
  // most_at_once: how many due retraces run before the host's input is looked at again.
  Pacer(PacedHost& host, uint64_t most_at_once) : host_{host}, most_at_once_{most_at_once} {}

  // Drives the intro from just after its start-up (running: what that resume_sequence returned)
  // until it ends, returning false, or until the host asks to stop, returning true while it
  // still runs.
  bool run(bool running);

  // Retraces run so far: the last one run is due at retrace_due_ns(retraces()).
  uint64_t retraces() const { return retraces_; }

 private:
  PacedHost& host_;
  const uint64_t most_at_once_;
  uint64_t retraces_ = 0;
  std::vector<uint8_t> keys_;
};

// Closing the window, a signal: the fade and the end text take well under this many frames.
constexpr uint64_t most_retraces_to_finish = 100'000;

// Runs what is left of the intro at once and unseen, as if Esc had been pressed now: the end
// text comes out and the exit code is the intro's own, as if it had ended as always.
void finish_unseen();

inline bool Pacer::run(bool running) {
  while (running) {
    host_.read_input();
    if (host_.stop_asked()) break;
    const uint64_t due = vpc::retrace_due_by(host_.now_ns());
    if (due <= retraces_) {
      host_.wait_until(vpc::retrace_due_ns(retraces_ + 1));
      continue;
    }
    for (uint64_t n = 0; n < most_at_once_ && retraces_ < due && running; ++n) {
      vpc::retrace();
      ++retraces_;
      // Keys typed by the time this retrace was due reach the keyboard before its frame runs.
      keys_.clear();
      host_.keys_due(retraces_, vpc::retrace_due_ns(retraces_), keys_);
      for (uint8_t byte : keys_) vpc::keyboard_sends(byte);
      host_.retrace_run(retraces_);
      running = resume_sequence();
    }
    host_.present();
  }
  return running;
}

inline void finish_unseen() {
  // Interrupts are off only during the fade, when the intro is ending anyway; an Esc then would
  // only wait in the keyboard.
  if (vpc::machine.interrupts_enabled) vpc::keyboard_sends(esc_make_code);
  bool running = true;
  for (uint64_t i = 0; running && i < most_retraces_to_finish; ++i) {
    vpc::retrace();
    running = resume_sequence();
  }
}

}  // namespace support
