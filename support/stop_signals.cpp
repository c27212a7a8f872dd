#include "support/stop_signals.h"

namespace support {
namespace {

volatile std::sig_atomic_t stopped_by = 0;

extern "C" void on_stop_signal(int signal) {
  stopped_by = signal;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    sigaction(signals[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    sigaction(signals[i], &previous_[i], nullptr);
  }
}

int StopSignals::caught() {
  return stopped_by;
}

}  // namespace support
