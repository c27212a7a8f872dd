#pragma once

// The calls of one process, door or server: every line read and written without blocking on one
// thread, the broadcast paced on its clock, each caller's session stepped when its line has room
// or its time comes. Bounded in every way a caller could push: what is read from one line per
// turn, what is queued for it (one frame), how many lines there are, how long a caller who stopped
// reading may keep a line open once their call is over.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/callers/broadcast.h"
#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/frame_cache.h"
#include "hosts/callers/session.h"
#include "support/stop_signals.h"

namespace callers {

// A caller's connection: one socket, or a door's input and output.
struct Line {
  int in_fd = -1, out_fd = -1;
  bool socket = false;  // written with send, never raising SIGPIPE
  std::string peer;     // the caller's address, for the log
  bool tty = false;     // a terminal, whose size follows SIGWINCH
};

// How long a call that is over may take to go out before the line is hung up anyway.
constexpr uint64_t leaving_ms = 2000;
// A line that takes none of the bytes queued for it for this long is hung up: a caller who stopped
// reading would otherwise hold one of the server's lines for good.
constexpr uint64_t stalled_ms = 30000;
// What one turn reads from one line at most, so that a caller who floods cannot starve others.
constexpr std::size_t read_per_turn = 4096;

class Switchboard {
 public:
  // signals: with job control, whose wake pipe ends every wait.
  Switchboard(const ExitRehearsal& rehearsal, support::StopSignals& signals);
  ~Switchboard();

  // Lines come from here while there is room for them (serve).
  void listen_on(int listen_fd, uint32_t most_callers) {
    listen_fd_ = listen_fd;
    most_callers_ = most_callers;
  }
  void add(const Line& line, const SessionSetup& setup);
  // Every new line from the listening socket gets this.
  void set_setup(const SessionSetup& setup) { setup_ = setup; }

  // Runs until every call is over and, for a server, a stop signal came. Returns how the last
  // call ended: whether its caller hung up.
  void run();
  bool last_hung_up() const { return last_hung_up_; }
  // A door says nothing of a call that ended its own way; a server logs every one.
  void log_only_hang_ups() { log_every_call_ = false; }

  // For the benchmarks and the log.
  const FrameCache& cache() const { return cache_; }
  const Broadcast& broadcast() const { return broadcast_; }

 private:
  struct Call {
    Line line;
    std::unique_ptr<Session> session;
    uint64_t started_ns;
    uint64_t over_ns = 0;   // when its session was over, its last bytes still on their way
    uint64_t moved_ns = 0;  // when the line last took bytes, or had none waiting
    bool hung_up = false;
    bool stalled = false;  // hung up for taking nothing
  };
  uint64_t now_ns() const;
  void accept_calls();
  void read_from(Call& call, uint64_t now);
  void write_to(Call& call, uint64_t now);
  void hang_up(Call& call, uint64_t now);
  void stop_all(uint64_t now);

  const ExitRehearsal& rehearsal_;
  support::StopSignals& signals_;
  int listen_fd_ = -1;
  uint32_t most_callers_ = 0;
  SessionSetup setup_;
  Broadcast broadcast_;
  FrameCache cache_;
  std::vector<std::unique_ptr<Call>> calls_;
  bool stopping_ = false;
  bool last_hung_up_ = false;
  bool log_every_call_ = true;
  const uint64_t epoch_ns_;
};

}  // namespace callers
