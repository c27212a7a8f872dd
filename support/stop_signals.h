#pragma once

// Every signal that ends a program from outside: a dropped SSH session (SIGHUP), Ctrl+C, Ctrl+\,
// kill. While a StopSignals lives, one of them only marks the run as stopped; the host then ends
// the intro its own way (the end text still printed) and exits 128 + the signal, as a shell
// reports a program the signal ended. The handlers the program had are given back after.

#include <csignal>
#include <iterator>

namespace support {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came, or 0.
  static int caught();

 private:
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction previous_[std::size(signals)]{};
};

}  // namespace support
