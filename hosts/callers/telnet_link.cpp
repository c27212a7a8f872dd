#include "hosts/callers/telnet_link.h"

#include <algorithm>
#include <cstddef>  // libtelnet.h uses size_t without including its header

#include <libtelnet.h>

namespace callers {
namespace {

// What this side agrees to when the caller asks: it echoes and suppresses go-ahead (so the
// caller's terminal sends every key at once), BINARY both ways, and it wants the caller's
// terminal type and size. Anything else libtelnet refuses.
constexpr telnet_telopt_t telopts[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},   {-1, 0, 0},
};

// A caller who keeps saying WONT and WILL TERMINAL-TYPE is asked again, but not for ever.
constexpr int max_terminal_type_asks = 3;

constexpr char iac_byte = static_cast<char>(TELNET_IAC);
// Given to libtelnet in place of the SB of a subnegotiation cut out, after the IAC it already
// has: IAC NOP, which does nothing.
constexpr char nop_byte = static_cast<char>(TELNET_NOP);

}  // namespace

TelnetLink::TelnetLink() {
  telnet_ = telnet_init(telopts, &TelnetLink::on_event, 0, this);
}

TelnetLink::~TelnetLink() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetLink::on_event(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->handle(*event);
}

void TelnetLink::start(std::string& out) {
  out_ = &out;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  out_ = nullptr;
}

void TelnetLink::receive(const uint8_t* bytes, std::size_t count, TelnetEvents& events,
                         std::string& out) {
  events_ = &events;
  out_ = &out;
  // The bytes go to libtelnet in runs, all but the subnegotiations, which are collected here.
  std::size_t run = 0;  // the first byte not yet given to libtelnet nor cut out
  auto give = [&](const char* from, std::size_t size) {
    if (size) telnet_recv(telnet_, from, size);
  };
  auto flush = [&](std::size_t end) {
    give(reinterpret_cast<const char*>(bytes) + run, end - run);
    run = end;
  };
  for (std::size_t i = 0; i < count;) {
    const uint8_t byte = bytes[i];
    switch (framing_) {
      case Framing::data:
        if (byte == TELNET_IAC) framing_ = Framing::iac;
        break;
      case Framing::iac:
        if (byte == TELNET_SB) {
          flush(i);
          give(&nop_byte, 1);
          run = i + 1;
          framing_ = Framing::sb_option;
        } else if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
          command_ = byte;
          framing_ = Framing::option;
        } else {
          framing_ = Framing::data;  // IAC IAC, or a two-byte command
        }
        break;
      case Framing::option:
        // libtelnet tells no WONT that answers a DO it sent: the refusal is seen here.
        if (command_ == TELNET_WONT && byte == TELNET_TELOPT_TTYPE)
          events.refused_terminal_type = true;
        if (command_ == TELNET_WONT && byte == TELNET_TELOPT_NAWS) events.refused_size = true;
        framing_ = Framing::data;
        break;
      case Framing::sb_option:
        sb_option_ = byte;
        sb_length_ = 0;
        sb_overflow_ = false;
        run = i + 1;
        framing_ = Framing::sb;
        break;
      case Framing::sb:
      case Framing::sb_iac:
        if (framing_ == Framing::sb && byte == TELNET_IAC) {
          framing_ = Framing::sb_iac;
        } else if (framing_ == Framing::sb || byte == TELNET_IAC) {
          if (sb_length_ < max_subnegotiation)
            sb_[sb_length_++] = byte;
          else
            sb_overflow_ = true;
          framing_ = Framing::sb;
        } else if (byte == TELNET_SE) {
          end_subnegotiation(events);
          framing_ = Framing::data;
        } else {
          // IAC and anything else ends the subnegotiation unfinished, so dropped, and is a
          // command of its own, read afresh as libtelnet reads one.
          run = i;
          give(&iac_byte, 1);
          framing_ = Framing::iac;
          continue;
        }
        run = i + 1;
        break;
    }
    ++i;
  }
  flush(count);
  events_ = nullptr;
  out_ = nullptr;
}

void TelnetLink::end_subnegotiation(TelnetEvents& events) {
  if (sb_overflow_) return;  // longer than any honest one: dropped whole
  if (sb_option_ == TELNET_TELOPT_TTYPE && sb_length_ >= 1 && sb_[0] == TELNET_TTYPE_IS) {
    terminal_type_.clear();
    for (std::size_t i = 1; i < sb_length_ && terminal_type_.size() < max_terminal_type; ++i) {
      const uint8_t c = sb_[i];
      // Printable ASCII without the space, which a terminal type never holds and a log line
      // would split at.
      if (c > 0x20 && c < 0x7F)
        terminal_type_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    events.terminal_type_changed = true;
  } else if (sb_option_ == TELNET_TELOPT_NAWS && sb_length_ == 4) {
    const int columns = sb_[0] << 8 | sb_[1];
    const int rows = sb_[2] << 8 | sb_[3];
    if (columns == 0 || rows == 0) {  // a side the terminal does not know: the size is not known
      columns_ = rows_ = 0;
    } else {
      columns_ = std::clamp(columns, min_columns, max_columns);
      rows_ = std::clamp(rows, min_rows, max_rows);
    }
    events.size_changed = true;
  }
}

void TelnetLink::handle(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!events_) break;
      for (std::size_t i = 0; i < event.data.size; ++i) {
        const char c = event.data.buffer[i];
        // Outside BINARY a terminal sends its Enter as CR NUL; the NUL is no key.
        if (!(c == '\0' && after_cr_ && !binary_in_)) events_->data += c;
        after_cr_ = c == '\r';
      }
      break;
    case TELNET_EV_SEND:
      if (out_) out_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = true;
      if (event.neg.telopt == TELNET_TELOPT_TTYPE &&
          terminal_types_asked_ < max_terminal_type_asks) {
        ++terminal_types_asked_;
        telnet_ttype_send(telnet_);
      }
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = false;
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
      break;
    default:
      // Warnings and errors: libtelnet goes on reading in its data state after each (tried:
      // its buffer's overflow, a broken compressed stream), and with the subnegotiations cut
      // out none of those can come. Commands (IAC NOP, AYT, ...) mean nothing here.
      break;
  }
}

void TelnetLink::send(std::string_view data, std::string& out) {
  out_ = &out;
  if (binary_out_) {
    telnet_send(telnet_, data.data(), data.size());
  } else {
    // A CR at the end of data is followed by NUL too: a NUL before a following LF shows nothing.
    std::size_t from = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i] != '\r' || (i + 1 < data.size() && data[i + 1] == '\n')) continue;
      telnet_send(telnet_, data.data() + from, i + 1 - from);
      telnet_send(telnet_, "", 1);
      from = i + 1;
    }
    telnet_send(telnet_, data.data() + from, data.size() - from);
  }
  out_ = nullptr;
}

}  // namespace callers
