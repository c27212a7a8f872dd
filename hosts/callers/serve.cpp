// korvel-intro serve: a telnet server showing the intro to everyone who calls.

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/callers/callers.h"
#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/switchboard.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/stop_signals.h"

namespace callers {
namespace {

// A listening socket on host:port (host empty: every address, IPv6 and IPv4 where the system
// has both); the port it got in bound_port (port 0 asks the system for a free one).
int listen_socket(const std::string& host, uint16_t port, uint16_t& bound_port,
                  std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With a null host, AI_PASSIVE makes getaddrinfo return the wildcard addresses; with a named
  // host it has no effect. The service is digits, so AI_NUMERICSERV rules out a service-name
  // lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const std::string shown = (host.empty() ? std::string("*") : host) + ":" + service;
  if (const int problem =
          getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
    error = "cannot listen on " + support::shown(shown) + ": " + gai_strerror(problem);
    return -1;
  }
  // The addresses in the system's order; for every address, an IPv6 one first (it takes IPv4 too),
  // the others should the system have no IPv6.
  std::vector<const addrinfo*> addresses;
  for (const addrinfo* address = found; address; address = address->ai_next) {
    addresses.push_back(address);
  }
  if (host.empty()) {
    // Stable, so the system's order survives within each family. The loop below keeps a single
    // socket: were an IPv4 wildcard taken first, IPv6 callers could not connect.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const addrinfo* address) { return address->ai_family == AF_INET6; });
  }
  int fd = -1;
  int last_error = 0;
  // The first address that both binds and listens wins. A failure moves on to the next, so
  // last_error tells of the last address tried.
  for (const addrinfo* address : addresses) {
    if (fd >= 0) break;
    // Non-blocking, because the switchboard accepts until accept4 fails; a blocking socket would
    // hold up all the callers there.
    fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                address->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    const int one = 1;
    // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (address->ai_family == AF_INET6) {
      const int zero = 0;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    }
    if (bind(fd, address->ai_addr, address->ai_addrlen) != 0 || listen(fd, 128) != 0) {
      // Saved before close, which may change errno.
      last_error = errno;
      close(fd);
      fd = -1;
    }
  }
  // The pointers in addresses lead into this list, so it is freed only after the loop.
  freeaddrinfo(found);
  if (fd < 0) {
    error = support::cannot("listen on " + support::shown(shown), last_error);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  // Read back from the socket, since a request for port 0 leaves the chosen number known only to
  // the system.
  bound_port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                        : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  return fd;
}

}  // namespace

// Takes "port", ":port" or "host:port", splitting at the last colon: "[::1]:2323" gives host "::1"
// and port 2323, while "2323" alone leaves the host empty. host and port are written only on
// success.
bool parse_listen_address(const std::string& text, std::string& host, uint16_t& port) {
  const std::size_t colon = text.rfind(':');
  std::string host_part = colon == std::string::npos ? "" : text.substr(0, colon);
  const std::string port_part = colon == std::string::npos ? text : text.substr(colon + 1);
  if (host_part.size() >= 2 && host_part.front() == '[' && host_part.back() == ']') {
    host_part = host_part.substr(1, host_part.size() - 2);
  } else if (host_part.find(':') != std::string::npos) {
    return false;  // an IPv6 address goes in brackets: [::1]:2323
  }
  unsigned value = 0;
  const char* end = port_part.data() + port_part.size();
  auto [stop, problem] = std::from_chars(port_part.data(), end, value);
  // from_chars stops at the first character that is no digit, so "23x" ends short of end, and "-1"
  // fails outright; "70000" parses but exceeds 65535. Port 0 passes.
  if (port_part.empty() || problem != std::errc{} || stop != end || value > 65535) return false;
  host = host_part;
  port = static_cast<uint16_t>(value);
  return true;
}

int serve(const ServeOptions& options) {
  auto rehearsal = std::make_unique<ExitRehearsal>();
  std::string error;
  // Rehearsed before the socket opens, so a failure here ends the program before any caller can
  // connect.
  if (!rehearse_exit(*rehearsal, error)) return support::fail(error, support::exit_failed);

  uint16_t port = 0;
  const int listen_fd = listen_socket(options.host, options.port, port, error);
  if (listen_fd < 0) return support::fail(error, support::exit_failed);
  support::StopSignals signals(support::StopSignals::Mode::job_control);
  if (!signals.ready()) {
    close(listen_fd);
    return support::fail(support::cannot("make a pipe for signals", errno), support::exit_failed);
  }
  const std::string where = options.host.empty() ? "every address" : options.host;
  support::say("serving the intro on " + support::shown(where) + " port " + std::to_string(port) +
               " to " + std::to_string(options.callers) + " callers at once (telnet " +
               support::shown(options.host.empty() ? "localhost" : options.host) + " " +
               std::to_string(port) + "); SIGTERM or Ctrl+C ends it");

  SessionSetup setup;
  setup.telnet = true;
  setup.rendering = options.rendering;
  setup.frames = options.frames;
  // The board keeps references to the rehearsal and the signals. Declared after both, it is
  // destroyed first, and its destructor can still hang up the remaining calls.
  Switchboard board(*rehearsal, signals);
  board.set_setup(setup);
  board.listen_on(listen_fd, options.callers);
  // Returns once a stop signal has closed the listening socket and the last call is gone.
  board.run();
  return support::exit_ran;
}

}  // namespace callers
