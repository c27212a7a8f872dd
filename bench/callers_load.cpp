// korvel-intro serve under load: many callers on loopback at once, each answering as its terminal
// would, every byte the server sends read for a while, then the figures: frames each caller was
// shown per second (the server's own count, from the line it logs when the caller hangs up), the
// server's CPU as a share of one core, its resident memory each second, the bytes that went out.
// A caller who stops reading after the greeting may be added to any of them: the others' frames
// must keep their rate and the server's memory stay flat.
//
// Then the same frames encoded in this process for one caller alone (the cell reduction and the
// writing of the changed cells, or the sixel image), which a server that shares every encoding
// should beat per caller many times over.
//
//   callers_load [--intro PATH] [--seconds S] [--repeat K] [--render MODE] [SCENARIO...]
//   SCENARIO: ansi[:N] truecolor[:N] sixel[:N], each with "+idle" for one caller that never reads
//   (ansi:200+idle), or "encode" for the in-process encoding alone. Without any: all of them.
//
// A plain program rather than a Google Benchmark: one run is a few seconds of wall-clock time
// shared with a child process, whose figures come from /proc, not from timing a loop here.

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/callers/broadcast.h"
#include "hosts/callers/cell_reducer.h"
#include "hosts/callers/glyph_writer.h"
#include "hosts/callers/sixel.h"
#include "hosts/callers/terminal_profile.h"
#include "hosts/terminal/scaler.h"
#include "vpc/retrace_clock.h"

#ifndef KORVEL_INTRO_PATH
#define KORVEL_INTRO_PATH "korvel-intro"
#endif

namespace {

// Telnet's bytes, as a caller's client sends them.
constexpr uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr uint8_t opt_binary = 0, opt_echo = 1, opt_sga = 3, opt_ttype = 24, opt_naws = 31;
constexpr uint8_t ttype_is = 0, ttype_send = 1;

constexpr double vga_hz = 70.0863;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Kind { ansi, truecolor, sixel };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::ansi:
      return "ansi";
    case Kind::truecolor:
      return "truecolor";
    case Kind::sixel:
      return "sixel";
  }
  return "?";
}

// What each kind of caller says it is: a BBS terminal, an xterm-like, an xterm-like with sixel.
const char* terminal_type(Kind kind) {
  return kind == Kind::ansi ? "ANSI-BBS" : "XTERM-256COLOR";
}
const char* device_attributes(Kind kind) {
  return kind == Kind::sixel ? "\x1B[?62;4;22c" : "\x1B[?62;22c";
}

// One caller's end of the line: a telnet client and a terminal in a few states, answering the
// options and queries the server sends at the start of the call, then only counting bytes.
struct Caller {
  int fd = -1;
  Kind kind = Kind::ansi;
  bool reads = true;  // false: stops reading once the greeting is answered
  uint16_t local_port = 0;
  bool connected = false;
  bool answered_attributes = false, named_type = false;
  bool negotiated = false;  // both: the server's greeting has all it asked for
  double connected_at = 0, negotiated_at = 0, closed_at = 0;
  std::string out;  // answers not yet sent

  // Telnet framing of what comes in.
  enum class Telnet { data, iac, command, sb, sb_iac } telnet = Telnet::data;
  uint8_t command = 0;
  std::string sub;
  bool answered_option[256] = {};

  // Escape sequences in the data, until the queries are answered.
  enum class Escape { ground, esc, csi } escape = Escape::ground;
  std::string parameters;

  uint64_t bytes = 0;
  std::vector<uint64_t> per_second;  // bytes in each second of the measured window
};

void send_option(Caller& caller, uint8_t verb, uint8_t option) {
  caller.out += static_cast<char>(iac);
  caller.out += static_cast<char>(verb);
  caller.out += static_cast<char>(option);
}

void send_naws(Caller& caller) {
  const uint8_t bytes[] = {iac, sb, opt_naws, 0, 80, 0, 25, iac, se};
  caller.out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void on_option(Caller& caller, uint8_t verb, uint8_t option) {
  if (caller.answered_option[option]) return;  // never answer twice: no option loops
  caller.answered_option[option] = true;
  const bool ours = option == opt_ttype || option == opt_naws || option == opt_binary ||
                    option == opt_sga || option == opt_echo;
  if (verb == do_) {
    send_option(caller, ours && option != opt_echo ? will : wont, option);
    if (option == opt_naws) send_naws(caller);
  } else if (verb == will) {
    send_option(caller, ours ? do_ : dont, option);
  }
}

void settle(Caller& caller, double now) {
  if (caller.negotiated || !caller.answered_attributes || !caller.named_type) return;
  caller.negotiated = true;
  caller.negotiated_at = now;
}

void on_subnegotiation(Caller& caller, double now) {
  if (caller.sub.size() >= 2 && static_cast<uint8_t>(caller.sub[0]) == opt_ttype &&
      static_cast<uint8_t>(caller.sub[1]) == ttype_send) {
    caller.out += static_cast<char>(iac);
    caller.out += static_cast<char>(sb);
    caller.out += static_cast<char>(opt_ttype);
    caller.out += static_cast<char>(ttype_is);
    caller.out += terminal_type(caller.kind);
    caller.out += static_cast<char>(iac);
    caller.out += static_cast<char>(se);
    caller.named_type = true;
    settle(caller, now);
  }
}

void on_data(Caller& caller, uint8_t byte, double now) {
  switch (caller.escape) {
    case Caller::Escape::ground:
      if (byte == 0x1B) caller.escape = Caller::Escape::esc;
      break;
    case Caller::Escape::esc:
      caller.escape = byte == '[' ? Caller::Escape::csi : Caller::Escape::ground;
      caller.parameters.clear();
      break;
    case Caller::Escape::csi:
      if (byte >= 0x20 && byte <= 0x3F) {
        if (caller.parameters.size() < 32) caller.parameters += static_cast<char>(byte);
        break;
      }
      caller.escape = Caller::Escape::ground;
      if (byte == 'c' && (caller.parameters.empty() || caller.parameters == "0")) {
        caller.out += device_attributes(caller.kind);
        // The server sends its size query before this one, so both are answered now.
        caller.answered_attributes = true;
        settle(caller, now);
      } else if (byte == 'n' && caller.parameters == "6") {
        caller.out += "\x1B[25;80R";
      }
      break;
  }
}

void on_bytes(Caller& caller, const uint8_t* bytes, std::size_t count, double now) {
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    switch (caller.telnet) {
      case Caller::Telnet::data:
        if (byte == iac) {
          caller.telnet = Caller::Telnet::iac;
        } else if (!caller.answered_attributes) {
          on_data(caller, byte, now);
        }
        break;
      case Caller::Telnet::iac:
        if (byte == iac) {
          caller.telnet = Caller::Telnet::data;
        } else if (byte == sb) {
          caller.sub.clear();
          caller.telnet = Caller::Telnet::sb;
        } else if (byte >= will) {
          caller.command = byte;
          caller.telnet = Caller::Telnet::command;
        } else {
          caller.telnet = Caller::Telnet::data;
        }
        break;
      case Caller::Telnet::command:
        on_option(caller, caller.command, byte);
        caller.telnet = Caller::Telnet::data;
        break;
      case Caller::Telnet::sb:
        if (byte == iac) {
          caller.telnet = Caller::Telnet::sb_iac;
        } else if (caller.sub.size() < 64) {
          caller.sub += static_cast<char>(byte);
        }
        break;
      case Caller::Telnet::sb_iac:
        if (byte == se) {
          on_subnegotiation(caller, now);
          caller.telnet = Caller::Telnet::data;
        } else {
          if (caller.sub.size() < 64) caller.sub += static_cast<char>(byte);
          caller.telnet = Caller::Telnet::sb;
        }
        break;
    }
  }
}

// The server as a child, its standard error on a pipe this process reads.
struct Server {
  pid_t pid = -1;
  int err_fd = -1;
  uint16_t port = 0;
  std::string err_text;  // whole lines not yet taken
  std::vector<std::string> lines;
};

bool start_server(const std::string& program, const std::string& render, int most_callers,
                  Server& server) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipe_fds[1], 2);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    const std::string callers = std::to_string(most_callers);
    execl(program.c_str(), program.c_str(), "serve", "--listen", "127.0.0.1:0", "--render",
          render.c_str(), "--callers", callers.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  server.pid = pid;
  server.err_fd = pipe_fds[0];
  // The port it took, from its first line.
  const std::regex port_line(R"(port (\d+))");
  const double give_up = now_s() + 60;
  while (now_s() < give_up) {
    char buffer[4096];
    const ssize_t count = read(server.err_fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    server.err_text.append(buffer, static_cast<std::size_t>(count));
    std::smatch match;
    if (std::regex_search(server.err_text, match, port_line)) {
      server.port = static_cast<uint16_t>(std::stoi(match[1]));
      fcntl(server.err_fd, F_SETFL, O_NONBLOCK);
      return true;
    }
  }
  return false;
}

// Takes what the server wrote to standard error since the last call, as whole lines.
void drain_server(Server& server) {
  char buffer[16384];
  while (true) {
    const ssize_t count = read(server.err_fd, buffer, sizeof buffer);
    if (count <= 0) break;
    server.err_text.append(buffer, static_cast<std::size_t>(count));
  }
  std::size_t start = 0, end;
  while ((end = server.err_text.find('\n', start)) != std::string::npos) {
    server.lines.push_back(server.err_text.substr(start, end - start));
    start = end + 1;
  }
  server.err_text.erase(0, start);
}

void stop_server(Server& server) {
  kill(server.pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(server.pid, &status, WNOHANG) == 0; ++i) usleep(10'000);
  if (waitpid(server.pid, &status, WNOHANG) == 0) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, &status, 0);
  }
  close(server.err_fd);
}

// The server's CPU time so far in seconds, user and system.
struct Cpu {
  double user = 0, system = 0;
  double total() const { return user + system; }
};

Cpu cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos) return {};
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return {static_cast<double>(utime) / tick, static_cast<double>(stime) / tick};
}

struct Memory {
  double rss_mb = 0, hwm_mb = 0;
};

Memory memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  Memory memory;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.rss_mb = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) memory.hwm_mb = std::stod(line.substr(6)) / 1024;
  }
  return memory;
}

struct Scenario {
  Kind kind = Kind::ansi;
  int callers = 200;
  bool idle = false;  // and one caller who never reads
  std::string name() const {
    return std::string(kind_name(kind)) + ":" + std::to_string(callers) + (idle ? "+idle" : "");
  }
};

struct LoggedCall {
  std::string rendering, terminal;
  double frames = 0, seconds = 0;
  bool found = false;
};

// "caller 127.0.0.1:PORT hung up: terminal 'T', C x R, RENDERING, N frames, B kB, S s"
std::map<uint16_t, LoggedCall> logged_calls(const std::vector<std::string>& lines) {
  static const std::regex call_line(
      R"(caller [^ ]*:(\d+) (?:hung up|left|stopped reading and was hung up): terminal '([^']*)', \d+ x \d+, (\w+), (\d+) frames?, [0-9.]+ [kM]B, ([0-9.]+) s)");
  std::map<uint16_t, LoggedCall> calls;
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_search(line, match, call_line)) continue;
    LoggedCall& call = calls[static_cast<uint16_t>(std::stoi(match[1]))];
    call.terminal = match[2];
    call.rendering = match[3];
    call.frames = std::stod(match[4]);
    call.seconds = std::stod(match[5]);
    call.found = true;
  }
  return calls;
}

struct Figures {
  double median_rate = 0, lowest_rate = 0, highest_rate = 0;
  double cpu_share = 0, user_share = 0;  // of one core
  double bytes_per_second = 0;
  double hwm = 0, rss_idle = 0;
  bool ok = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures run_scenario(const std::string& program, const Scenario& scenario,
                     const std::string& render, double seconds) {
  Figures figures;
  Server server;
  const int total = scenario.callers + (scenario.idle ? 1 : 0);
  if (!start_server(program, render, total + 8, server)) {
    std::printf("  the server did not start (%s)\n", program.c_str());
    return figures;
  }
  figures.rss_idle = memory_of(server.pid).rss_mb;

  const int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < total; ++i) {
    auto caller = std::make_unique<Caller>();
    caller->kind = scenario.kind;
    caller->reads = i < scenario.callers;
    caller->per_second.assign(static_cast<std::size_t>(seconds + 1), 0);
    callers.push_back(std::move(caller));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  static uint8_t buffer[1 << 18];
  epoll_event events[256];
  std::size_t next_to_dial = 0;
  double window_start = 0, window_end = 0;
  Cpu cpu_start;
  double cpu_start_at = 0;
  double next_sample = 0;
  std::vector<double> rss_samples;
  const double dial_deadline = now_s() + 20;

  auto update_interest = [&](Caller& caller) {
    epoll_event event{};
    event.data.ptr = &caller;
    event.events = (caller.reads || !caller.negotiated ? EPOLLIN : 0u) |
                   (caller.out.empty() && caller.connected ? 0u : EPOLLOUT);
    epoll_ctl(epoll_fd, EPOLL_CTL_MOD, caller.fd, &event);
  };
  auto flush = [&](Caller& caller) {
    while (!caller.out.empty()) {
      const ssize_t count = send(caller.fd, caller.out.data(), caller.out.size(), MSG_NOSIGNAL);
      if (count <= 0) break;
      caller.out.erase(0, static_cast<std::size_t>(count));
    }
  };

  while (true) {
    const double now = now_s();
    // Dialled a few dozen at a time, so that the server's backlog never overflows.
    int pending = 0;
    for (std::size_t i = 0; i < next_to_dial; ++i) pending += callers[i]->negotiated ? 0 : 1;
    while (next_to_dial < callers.size() && pending < 64) {
      Caller& caller = *callers[next_to_dial++];
      caller.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int one = 1;
      setsockopt(caller.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (!caller.reads) {
        // A small window, as a terminal that hangs early has: what the server's send buffer
        // (128 kB) does not hold stays with the server, at most one frame of it.
        const int small = 16 * 1024;
        setsockopt(caller.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      }
      connect(caller.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      caller.connected_at = now;
      epoll_event event{};
      event.data.ptr = &caller;
      event.events = EPOLLIN | EPOLLOUT;
      epoll_ctl(epoll_fd, EPOLL_CTL_ADD, caller.fd, &event);
      ++pending;
    }
    if (!window_start) {
      const bool all_in = next_to_dial == callers.size() &&
                          std::all_of(callers.begin(), callers.end(),
                                      [](const auto& caller) { return caller->negotiated; });
      if (all_in || now > dial_deadline) {
        if (!all_in) std::printf("  not every caller got through the greeting in time\n");
        // A second for the last ones' intros to start, then the window.
        window_start = now + 1.0;
        window_end = window_start + seconds;
        next_sample = window_start;
      }
    }
    if (window_start && !cpu_start_at && now >= window_start) {
      cpu_start = cpu_seconds(server.pid);
      cpu_start_at = now;
    }
    if (window_start && now >= next_sample && now <= window_end + 0.5) {
      rss_samples.push_back(memory_of(server.pid).rss_mb);
      next_sample += 1.0;
    }
    if (window_end && now >= window_end) break;

    const int ready = epoll_wait(epoll_fd, events, 256, 50);
    drain_server(server);
    const double after = now_s();
    for (int e = 0; e < ready; ++e) {
      Caller& caller = *static_cast<Caller*>(events[e].data.ptr);
      if (!caller.connected && (events[e].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
        int problem = 0;
        socklen_t length = sizeof problem;
        getsockopt(caller.fd, SOL_SOCKET, SO_ERROR, &problem, &length);
        if (problem) {
          std::printf("  a caller could not connect: %s\n", std::strerror(problem));
          epoll_ctl(epoll_fd, EPOLL_CTL_DEL, caller.fd, nullptr);
          continue;
        }
        caller.connected = true;
        sockaddr_in local{};
        socklen_t local_length = sizeof local;
        getsockname(caller.fd, reinterpret_cast<sockaddr*>(&local), &local_length);
        caller.local_port = ntohs(local.sin_port);
      }
      if (events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        const ssize_t count = recv(caller.fd, buffer, sizeof buffer, 0);
        if (count > 0) {
          caller.bytes += static_cast<uint64_t>(count);
          if (window_start && after >= window_start && after < window_end) {
            const auto second = static_cast<std::size_t>(after - window_start);
            if (second < caller.per_second.size()) caller.per_second[second] += count;
          }
          if (!caller.negotiated || caller.telnet != Caller::Telnet::data) {
            on_bytes(caller, buffer, static_cast<std::size_t>(count), after);
          } else if (std::memchr(buffer, iac, static_cast<std::size_t>(count))) {
            on_bytes(caller, buffer, static_cast<std::size_t>(count), after);
          }
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
          epoll_ctl(epoll_fd, EPOLL_CTL_DEL, caller.fd, nullptr);
          continue;
        }
      }
      flush(caller);
      update_interest(caller);
    }
  }
  const Cpu cpu_end = cpu_seconds(server.pid);
  const double cpu_window = now_s() - cpu_start_at;
  figures.cpu_share = (cpu_end.total() - cpu_start.total()) / cpu_window;
  figures.user_share = (cpu_end.user - cpu_start.user) / cpu_window;
  const Memory end_memory = memory_of(server.pid);
  figures.hwm = end_memory.hwm_mb;

  // Every caller hangs up; the server logs each call.
  const double hang_up_at = now_s();
  for (auto& caller : callers) {
    caller->closed_at = hang_up_at;
    close(caller->fd);
  }
  close(epoll_fd);
  const double log_deadline = now_s() + 10;
  std::map<uint16_t, LoggedCall> calls;
  while (now_s() < log_deadline) {
    usleep(20'000);
    drain_server(server);
    calls = logged_calls(server.lines);
    if (calls.size() >= static_cast<std::size_t>(total)) break;
  }
  stop_server(server);

  std::vector<double> rates;
  std::map<std::string, int> renderings;
  uint64_t window_bytes = 0;
  uint64_t quietest_second = UINT64_MAX;
  int silent_seconds = 0;
  std::string idle_line = "(none)";
  for (auto& caller : callers) {
    auto found = calls.find(caller->local_port);
    const LoggedCall call = found == calls.end() ? LoggedCall{} : found->second;
    if (!caller->reads) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "%.0f frames in %.1f s (%s), %llu bytes read (the greeting) before it stopped",
                    call.frames, call.seconds, call.rendering.c_str(),
                    static_cast<unsigned long long>(caller->bytes));
      idle_line = found == calls.end() ? "not in the server's log" : text;
      continue;
    }
    if (found == calls.end()) continue;
    ++renderings[call.rendering];
    // The server counts from the call's start and logs its length to a tenth of a second; the
    // frames began when the greeting was answered and went on until the hang-up.
    const double watched = caller->closed_at - caller->negotiated_at;
    if (watched > 0) rates.push_back(call.frames / watched);
    for (std::size_t s = 0; s + 1 < caller->per_second.size(); ++s) {
      window_bytes += caller->per_second[s];
      quietest_second = std::min(quietest_second, caller->per_second[s]);
      if (!caller->per_second[s]) ++silent_seconds;
    }
  }
  std::sort(rates.begin(), rates.end());
  figures.ok = !rates.empty();
  if (figures.ok) {
    figures.lowest_rate = rates.front();
    figures.highest_rate = rates.back();
    figures.median_rate = median(rates);
  }
  figures.bytes_per_second = static_cast<double>(window_bytes) / seconds;

  std::printf("  callers logged %zu of %d; renderings:", calls.size(), total);
  for (const auto& [name, count] : renderings) std::printf(" %s x%d", name.c_str(), count);
  std::printf(
      "\n  frames per caller per second (the server's count over the time since the greeting): "
      "lowest %.2f, median %.2f, highest %.2f (the VGA: %.2f)\n",
      figures.lowest_rate, figures.median_rate, figures.highest_rate, vga_hz);
  std::printf(
      "  server CPU: %.1f%% of one core over %.1f s (user %.1f%%, system %.1f%%), %.3f ms "
      "of CPU per caller-second\n",
      100 * figures.cpu_share, cpu_window, 100 * figures.user_share,
      100 * (figures.cpu_share - figures.user_share),
      1e3 * figures.cpu_share / std::max(1, scenario.callers));
  std::printf(
      "  bytes read: %.2f MB/s in all, %.1f kB/s per caller; a caller's quietest second "
      "%.1f kB, seconds without a byte %d\n",
      figures.bytes_per_second / 1e6,
      figures.bytes_per_second / 1e3 / std::max(1, scenario.callers),
      quietest_second == UINT64_MAX ? 0.0 : static_cast<double>(quietest_second) / 1e3,
      silent_seconds);
  std::printf("  server memory: %.1f MB before any caller; VmRSS each second (MB):",
              figures.rss_idle);
  for (double rss : rss_samples) std::printf(" %.1f", rss);
  std::printf("; VmHWM %.1f MB\n", figures.hwm);
  if (scenario.idle) std::printf("  the caller who never reads: %s\n", idle_line.c_str());
  return figures;
}

// The intro as the server's broadcast runs it, once (the intro starts once per process): how long
// it takes from its start to its frame loop, where every retrace shows a frame, and the frames a
// caller sees in a window of that loop, for the encoding alone.
struct IntroFrames {
  double start_up_s = 0;
  std::vector<std::shared_ptr<const vpc::Picture>> pictures;
};

const IntroFrames& intro_frames(double seconds) {
  static IntroFrames frames;
  if (!frames.pictures.empty()) return frames;
  callers::Broadcast broadcast;
  broadcast.start();
  uint64_t last_gap = 0, k = 1;
  for (; k < 20'000 && k < last_gap + 700; ++k) {
    const uint64_t before = broadcast.frame();
    broadcast.advance(vpc::retrace_due_ns(k) + 1);
    if (broadcast.frame() != before + 1) last_gap = k;
  }
  frames.start_up_s = static_cast<double>(vpc::retrace_due_ns(last_gap + 1)) / 1e9;
  const auto count = static_cast<std::size_t>(seconds * vga_hz);
  for (; frames.pictures.size() < count; ++k) {
    if (broadcast.advance(vpc::retrace_due_ns(k) + 1))
      frames.pictures.push_back(broadcast.picture());
  }
  return frames;
}

// The same frames for one caller, encoded here alone: seconds of CPU per second of intro.
double encode_alone(Kind kind, double seconds) {
  const std::vector<std::shared_ptr<const vpc::Picture>>& pictures = intro_frames(seconds).pictures;

  callers::TerminalReport report;
  report.terminal_type = kind == Kind::ansi ? "ansi-bbs" : "xterm-256color";
  report.answered_attributes = true;
  report.sixel = kind == Kind::sixel;
  report.columns = 80;
  report.rows = 25;
  const callers::Profile profile = callers::profile_for(callers::Rendering::automatic, report);
  const terminal::Layout layout = terminal::fit(profile.columns, profile.rows);

  double best = 1e9;
  for (int repeat = 0; repeat < 3; ++repeat) {
    callers::CellReducer reducer;
    reducer.resize(layout);
    callers::Grid grids[2];
    for (auto& grid : grids) {
      grid.columns = profile.columns;
      grid.rows = profile.rows;
      grid.layout = layout;
    }
    std::string out;
    std::size_t bytes = 0;
    timespec start{}, stop{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const vpc::Picture& picture = *pictures[i];
      out.clear();
      if (kind == Kind::sixel) {
        out = "\x1B[H";
        callers::encode_sixel(picture.indices, picture.dac, out);
      } else {
        callers::Grid& next = grids[i % 2];
        if (kind == Kind::truecolor) {
          reducer.true_colour(picture.indices, picture.dac, next.cells);
        } else {
          reducer.ansi(picture.indices, picture.dac, profile.dialect.ice, next.cells);
        }
        callers::write_changes(i ? &grids[(i + 1) % 2] : nullptr, next, profile.dialect, out);
      }
      bytes += out.size();
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &stop);
    const double cpu = static_cast<double>(stop.tv_sec - start.tv_sec) +
                       static_cast<double>(stop.tv_nsec - start.tv_nsec) / 1e9;
    best = std::min(best, cpu);
    if (repeat == 0)
      std::printf("  %s (%s, %d x %d): %zu frames, %.1f kB a frame on average\n", kind_name(kind),
                  callers::rendering_name(profile.rendering), profile.columns, profile.rows,
                  pictures.size(), static_cast<double>(bytes) / 1e3 / pictures.size());
  }
  const double share = best / seconds;
  std::printf(
      "  %s: %.1f ms of CPU for %.0f s of frames, %.2f%% of one core for one caller "
      "(the best of 3)\n",
      kind_name(kind), best * 1e3, seconds, 100 * share);
  return share;
}

bool parse_scenario(const std::string& text, Scenario& scenario) {
  std::string rest = text;
  const std::size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    if (rest.substr(plus) != "+idle") return false;
    scenario.idle = true;
    rest = rest.substr(0, plus);
  }
  const std::size_t colon = rest.find(':');
  const std::string name = rest.substr(0, colon);
  if (name == "ansi") {
    scenario.kind = Kind::ansi;
    scenario.callers = 200;
  } else if (name == "truecolor") {
    scenario.kind = Kind::truecolor;
    scenario.callers = 200;
  } else if (name == "sixel") {
    scenario.kind = Kind::sixel;
    scenario.callers = 20;
  } else {
    return false;
  }
  if (colon != std::string::npos) scenario.callers = std::atoi(rest.c_str() + colon + 1);
  return scenario.callers > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = KORVEL_INTRO_PATH;
  std::string render = "auto";
  double seconds = 10;
  int repeat = 1;
  std::vector<Scenario> scenarios;
  bool encode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--intro" && i + 1 < argc) {
      program = argv[++i];
    } else if (argument == "--render" && i + 1 < argc) {
      render = argv[++i];
    } else if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (argument == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "encode") {
      encode = true;
    } else {
      Scenario scenario;
      if (!parse_scenario(argument, scenario)) {
        std::fprintf(stderr,
                     "usage: %s [--intro PATH] [--seconds S] [--repeat K] [--render MODE] "
                     "[ansi[:N][+idle] | truecolor[:N][+idle] | sixel[:N][+idle] | encode]...\n",
                     argv[0]);
        return 2;
      }
      scenarios.push_back(scenario);
    }
  }
  if (scenarios.empty() && !encode) {
    // One caller of each kind first: what the server spends whoever watches (the intro itself,
    // each frame encoded once), so that what each further caller adds shows.
    for (const char* name : {"ansi:1", "truecolor:1", "sixel:1", "ansi", "truecolor", "sixel",
                             "ansi+idle", "truecolor+idle", "sixel+idle"}) {
      Scenario scenario;
      parse_scenario(name, scenario);
      scenarios.push_back(scenario);
    }
    encode = true;
  }
  signal(SIGPIPE, SIG_IGN);

  // The server's CPU share in each run without an idle caller, by kind and number of callers.
  std::map<Kind, std::map<int, std::vector<double>>> cpu_shares;
  for (const Scenario& scenario : scenarios) {
    for (int run = 0; run < repeat; ++run) {
      std::printf("%s, --render %s, %.0f s (run %d of %d)\n", scenario.name().c_str(),
                  render.c_str(), seconds, run + 1, repeat);
      std::fflush(stdout);
      const Figures figures = run_scenario(program, scenario, render, seconds);
      if (figures.ok && !scenario.idle)
        cpu_shares[scenario.kind][scenario.callers].push_back(figures.cpu_share);
      std::fflush(stdout);
    }
  }
  if (encode) {
    std::printf(
        "one caller's frames encoded alone, in this process, from the intro's frame loop "
        "(%.2f s after its start)\n",
        intro_frames(seconds).start_up_s);
    for (Kind kind : {Kind::ansi, Kind::truecolor, Kind::sixel}) {
      const double alone = encode_alone(kind, seconds);
      auto found = cpu_shares.find(kind);
      if (found == cpu_shares.end()) continue;
      const auto& [most, shares] = *found->second.rbegin();
      const double average = median(shares) / most;
      std::printf(
          "  %s: with %d callers each costs the server %.3f%% of a core on average, "
          "%.1fx less than encoding their frames alone\n",
          kind_name(kind), most, 100 * average, alone / average);
      auto one = found->second.find(1);
      if (most > 1 && one != found->second.end()) {
        const double added = (median(shares) - median(one->second)) / (most - 1);
        std::printf(
            "  %s: one caller alone costs it %.2f%% of a core; each of the %d more adds "
            "%.3f%%, %.1fx less than encoding their frames alone\n",
            kind_name(kind), 100 * median(one->second), most - 1, 100 * added,
            added > 0 ? alone / added : 0.0);
      }
    }
  }
  return 0;
}
