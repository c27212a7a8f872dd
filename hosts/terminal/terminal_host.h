#pragma once

// The terminal's part in the pacing loop (support/pacing.h): its signals, its bytes through the
// key parser, and ppoll on standard input and the signal pipe. Keys go to the PC by retrace
// number, each typed key on a retrace of its own (KeyFeeder); the drawing thread presents. With
// --sound, the sound is told of each frame run and held while the program is stopped.

#include <cstdint>
#include <vector>

#include "hosts/terminal/drawer.h"
#include "hosts/terminal/keys.h"
#include "hosts/terminal/tty.h"
#include "support/pacing.h"
#include "support/sound_output.h"
#include "support/stop_signals.h"

namespace terminal {

class TerminalHost final : public support::PacedHost {
 public:
  // signals: with job control; sound: null for none.
  TerminalHost(Output& output, Terminal& terminal, Drawer& drawer, support::StopSignals& signals,
               support::Sound* sound = nullptr)
      : output_{output}, terminal_{terminal}, drawer_{drawer}, signals_{signals}, sound_{sound} {}

  // The VGA's clock, which stands still while the program is stopped.
  uint64_t now_ns() override;
  void read_input() override;
  bool stop_asked() override { return ending_signal_ != 0; }
  void wait_until(uint64_t deadline_ns) override;
  void keys_due(uint64_t retrace, uint64_t, std::vector<uint8_t>& bytes) override;
  void retrace_run(uint64_t retrace) override { last_run_ = retrace; }
  void present() override {
    if (sound_) sound_->frames_run(vpc::machine.retraces);
  }

  // The signal that ended the run (Ctrl+C as SIGINT, a terminal gone as SIGHUP), or 0.
  int ending_signal() const { return ending_signal_; }

 private:
  void stop(int signal_number) {
    if (!ending_signal_) ending_signal_ = signal_number;
  }
  void read_keys();
  void handle();
  void suspend();
  void take_the_terminal_back();
  void go_on();

  // The key parser's clock, which does not stand still: a lone Esc is a pause in real time.
  uint64_t parser_ns() const;
  uint64_t parser_ms() const { return parser_ns() / 1000000; }

  Output& output_;
  Terminal& terminal_;
  Drawer& drawer_;
  support::StopSignals& signals_;
  support::Sound* sound_;
  const Clock::time_point epoch_ = Clock::now();
  Clock::time_point start_ = epoch_;
  uint64_t last_run_ = 0;
  InputParser parser_;
  KeyFeeder feeder_;
  std::vector<InputEvent> events_;
  int ending_signal_ = 0;
};

}  // namespace terminal
