#pragma once

// One caller's telnet connection, through libtelnet: the options a full-screen program needs
// asked for (the server echoes and suppresses go-ahead, so the caller's terminal sends each key
// as it is typed; BINARY both ways, so that code page 437 and 0xFF pass; TERMINAL-TYPE and NAWS,
// the caller's terminal and size), the caller's data taken out of the telnet stream and ours put
// in with 0xFF doubled. Everything the caller sends is untrusted: a subnegotiation longer than
// max_subnegotiation is dropped, a terminal type is cut to max_terminal_type printable bytes,
// sizes are clamped.

#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace callers {

constexpr std::size_t max_subnegotiation = 256;
constexpr std::size_t max_terminal_type = 40;
// The sizes a caller may report are clamped to these; 0 stands for "not known".
constexpr int min_columns = 8, max_columns = 320;
constexpr int min_rows = 4, max_rows = 100;

struct TelnetEvents {
  std::string data;                    // the caller's bytes, telnet taken out
  bool terminal_type_changed = false;  // a TERMINAL-TYPE IS came (the type may be the same)
  bool size_changed = false;           // a NAWS report came (the size may be the same)
  bool refused_terminal_type = false;  // WONT TERMINAL-TYPE: no type will come
  bool refused_size = false;           // WONT NAWS: no size will come
};

class TelnetLink {
 public:
  TelnetLink();
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // The options asked for at the start of the call, into out (bytes to send the caller).
  void start(std::string& out);
  // The caller's bytes as they came from the socket. Replies due (option answers, TTYPE SEND)
  // are appended to out; what the caller meant is added to events.
  void receive(const uint8_t* bytes, std::size_t count, TelnetEvents& events, std::string& out);
  // Our data for the caller, 0xFF doubled (and, where the caller has not agreed to BINARY, each
  // CR not followed by LF in data followed by NUL, as the network virtual terminal has it).
  void send(std::string_view data, std::string& out);

  // The terminal type as the caller named it, lower case, printable ASCII only, at most
  // max_terminal_type bytes; empty until one comes.
  const std::string& terminal_type() const { return terminal_type_; }
  // The caller's size, clamped, or 0 x 0 until NAWS tells it.
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(telnet_event_t& event);
  void end_subnegotiation(TelnetEvents& events);

  telnet_t* telnet_ = nullptr;
  TelnetEvents* events_ = nullptr;  // during receive
  std::string* out_ = nullptr;      // during any call
  std::string terminal_type_;
  int columns_ = 0, rows_ = 0;
  int terminal_types_asked_ = 0;
  bool binary_in_ = false, binary_out_ = false;  // BINARY agreed: the caller's way, ours
  bool after_cr_ = false;                        // the caller's last data byte was CR

  // Subnegotiations never reach libtelnet: it would pass the bytes beyond its own buffer's
  // 16 KiB on as data, and it takes a caller's COMPRESS2 as the start of a compressed stream
  // whether or not that was agreed. Only the framing is followed here, to cut them out.
  enum class Framing : uint8_t { data, iac, option, sb_option, sb, sb_iac };
  Framing framing_ = Framing::data;
  uint8_t command_ = 0;  // WILL, WONT, DO or DONT, before its option byte
  uint8_t sb_option_ = 0;
  bool sb_overflow_ = false;
  std::size_t sb_length_ = 0;
  uint8_t sb_[max_subnegotiation] = {};
};

}  // namespace callers
