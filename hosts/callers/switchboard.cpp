#include "hosts/callers/switchboard.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "support/message.h"
#include "support/stop_signals.h"
#include "support/wake_pipe.h"

namespace callers {
namespace {

constexpr uint64_t ns_per_ms = 1'000'000;
// New lines taken from the listening socket in one turn.
constexpr int accepts_per_turn = 16;
// A caller's kernel buffer: small, so that a slow line soon skips to the newest frame instead of
// holding many old ones.
constexpr int send_buffer_bytes = 128 * 1024;

constexpr const char* busy_line = "all lines are busy, call again\r\n";

// How soon a line whose frame is due but that is still busy is looked at again.
constexpr uint64_t retry_ms = 2;
// A new frame goes to a line only when less than this is still waiting in the system's buffers
// for it, so that the kernel's send buffer cannot hold seconds of old frames for a slow line.
constexpr int most_unsent_bytes = 4096;

// Bytes written to the line that have not left yet: for a socket those not yet sent, for a
// terminal those in its output queue; 0 where the system cannot tell.
int unsent_bytes(const Line& line) {
  int count = 0;
  if (ioctl(line.out_fd, line.socket ? SIOCOUTQNSD : TIOCOUTQ, &count) != 0) return 0;
  return count;
}

std::string size_text(uint64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  }
  return text;
}

std::string peer_of(const sockaddr_storage& address) {
  char host[64] = "?";
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    port = ntohs(in.sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (address.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(in.sin6_port);
    // An IPv4 caller of a server listening on every address, as the caller knows itself.
    if (IN6_IS_ADDR_V4MAPPED(&in.sin6_addr)) {
      inet_ntop(AF_INET, in.sin6_addr.s6_addr + 12, host, sizeof host);
      return std::string(host) + ":" + std::to_string(port);
    }
    inet_ntop(AF_INET6, &in.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  return host;
}

}  // namespace

Switchboard::Switchboard(const ExitRehearsal& rehearsal, support::StopSignals& signals)
    : rehearsal_{rehearsal},
      signals_{signals},
      epoch_ns_{static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count())} {
  broadcast_.start();
}

Switchboard::~Switchboard() {
  for (auto& call : calls_) hang_up(*call, now_ns());
}

uint64_t Switchboard::now_ns() const {
  const auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
  // Never 0, which stands for "no deadline".
  return now - epoch_ns_ + 1;
}

void Switchboard::add(const Line& line, const SessionSetup& setup) {
  auto call = std::make_unique<Call>();
  call->line = line;
  call->started_ns = now_ns();
  call->moved_ns = call->started_ns;
  call->session = std::make_unique<Session>(setup, rehearsal_, cache_, call->started_ns);
  calls_.push_back(std::move(call));
}

void Switchboard::accept_calls() {
  for (int i = 0; i < accepts_per_turn; ++i) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none waiting, or a caller gone before we took them
    if (calls_.size() >= most_callers_) {
      [[maybe_unused]] ssize_t ignored = send(fd, busy_line, std::strlen(busy_line), MSG_NOSIGNAL);
      close(fd);
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer_bytes, sizeof send_buffer_bytes);
    Line line{fd, fd, true, peer_of(address)};
    add(line, setup_);
  }
}

void Switchboard::read_from(Call& call, uint64_t now) {
  uint8_t bytes[read_per_turn];
  const ssize_t count = read(call.line.in_fd, bytes, sizeof bytes);
  if (count > 0) {
    call.session->receive(bytes, static_cast<std::size_t>(count), now);
  } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    call.hung_up = true;
  }
}

void Switchboard::write_to(Call& call, uint64_t now) {
  Session& session = *call.session;
  if (!session.has_output()) call.moved_ns = now;
  while (!call.hung_up && session.has_output()) {
    const ssize_t count =
        call.line.socket
            ? send(call.line.out_fd, session.output_data(), session.output_size(), MSG_NOSIGNAL)
            : write(call.line.out_fd, session.output_data(), session.output_size());
    if (count > 0) {
      session.sent(static_cast<std::size_t>(count));
      call.moved_ns = now;
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) call.hung_up = true;
      if (now - call.moved_ns > stalled_ms * ns_per_ms) call.hung_up = call.stalled = true;
      return;
    }
  }
}

void Switchboard::hang_up(Call& call, uint64_t now) {
  const Session& session = *call.session;
  const Profile& profile = session.profile();
  const TerminalReport& report = session.report();
  const double seconds = static_cast<double>(now - call.started_ns) / 1e9;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1f s", seconds);
  std::string line = "caller ";
  if (!call.line.peer.empty()) line += call.line.peer + " ";
  line += call.stalled ? "stopped reading and was hung up" : call.hung_up ? "hung up" : "left";
  line += ": terminal '" + (report.terminal_type.empty() ? "?" : report.terminal_type) + "', " +
          std::to_string(profile.columns) + " x " + std::to_string(profile.rows) + ", " +
          rendering_name(profile.rendering) + ", " + std::to_string(session.frames_shown()) +
          (session.frames_shown() == 1 ? " frame, " : " frames, ") +
          size_text(session.bytes_sent()) + ", " + duration;
  if (log_every_call_ || call.hung_up) support::say(line);
  last_hung_up_ = call.hung_up;
  if (call.line.socket) {
    close(call.line.in_fd);
  }
}

void Switchboard::stop_all(uint64_t now) {
  stopping_ = true;
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
  for (auto& call : calls_) call->session->end_now(now);
}

void Switchboard::run() {
  std::vector<pollfd> fds;
  while (true) {
    const uint64_t now = now_ns();
    if (!stopping_ && support::StopSignals::caught()) stop_all(now);
    if (support::StopSignals::take(support::StopSignals::Notice::suspend)) {
      // Ctrl+Z in the terminal the server was started from: stopped as any program is, its
      // callers' lines waiting, their frames skipped when it goes on.
      if (signals_.suspendable()) signals_.stop_process();
    }
    if (support::StopSignals::take(support::StopSignals::Notice::resized)) {
      for (auto& call : calls_) {
        winsize size{};
        if (call->line.tty && ioctl(call->line.in_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
            size.ws_row > 0) {
          call->session->resized(size.ws_col, size.ws_row);
        }
      }
    }

    const bool watched = std::any_of(calls_.begin(), calls_.end(), [](const auto& call) {
      return call->session->phase() == Session::Phase::intro;
    });
    if (watched) {
      broadcast_.advance(now);
    } else {
      broadcast_.pause();
    }
    for (auto& call : calls_) {
      if (call->hung_up) continue;
      const bool free = call->session->has_output() || unsent_bytes(call->line) < most_unsent_bytes;
      call->session->step(broadcast_, now, free);
      write_to(*call, now);
      if (call->session->phase() == Session::Phase::over && !call->over_ns) call->over_ns = now;
    }
    // Calls that are over, whose callers hung up, or who stopped reading after their call.
    for (auto it = calls_.begin(); it != calls_.end();) {
      Call& call = **it;
      const bool gone = call.hung_up || call.session->over() ||
                        (call.over_ns && now - call.over_ns > leaving_ms * ns_per_ms);
      if (gone) {
        hang_up(call, now);
        it = calls_.erase(it);
      } else {
        ++it;
      }
    }
    if (calls_.empty() && listen_fd_ < 0) return;

    // Until the next retrace, deadline, line with room or bytes, or signal. A caller who began
    // watching just now counts.
    const bool watching = std::any_of(calls_.begin(), calls_.end(), [](const auto& call) {
      return call->session->phase() == Session::Phase::intro;
    });
    uint64_t deadline = watching ? (watched ? broadcast_.next_due_ns() : now_ns()) : 0;
    auto sooner = [&](uint64_t at) {
      if (at && (!deadline || at < deadline)) deadline = at;
    };
    fds.clear();
    fds.push_back({signals_.wake_fd(), POLLIN, 0});
    const bool room = listen_fd_ >= 0;
    if (room) fds.push_back({listen_fd_, POLLIN, 0});
    const std::size_t first_call = fds.size();
    for (auto& call : calls_) {
      // A time that has come, whose work waits for the line, is looked at again a little later
      // rather than at once and again and again.
      if (const uint64_t due = call->session->deadline_ns()) {
        sooner(std::max(due, now + retry_ms * ns_per_ms));
      }
      if (call->over_ns) sooner(call->over_ns + leaving_ms * ns_per_ms + 1);
      if (call->session->has_output()) sooner(call->moved_ns + stalled_ms * ns_per_ms + 1);
      fds.push_back({call->line.in_fd, POLLIN, 0});
      if (call->session->has_output()) fds.push_back({call->line.out_fd, POLLOUT, 0});
    }
    int timeout_ms = -1;
    if (deadline) {
      const uint64_t later = now_ns();
      timeout_ms = deadline > later ? static_cast<int>(std::min<uint64_t>(
                                          (deadline - later + ns_per_ms - 1) / ns_per_ms, 60'000))
                                    : 0;
    }
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) support::WakePipe::drain(signals_.wake_fd());
    const uint64_t after = now_ns();
    if (room && (fds[1].revents & POLLIN)) accept_calls();
    std::size_t index = first_call;
    for (std::size_t c = 0; c < calls_.size() && index < fds.size(); ++c) {
      Call& call = *calls_[c];
      if (fds[index].fd != call.line.in_fd) break;  // calls added by accept come after
      if (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) read_from(call, after);
      ++index;
      if (index < fds.size() && fds[index].events == POLLOUT && fds[index].fd == call.line.out_fd) {
        if (fds[index].revents & (POLLERR | POLLHUP)) call.hung_up = true;
        ++index;
      }
    }
  }
}

}  // namespace callers
