/*
 * Plays a telnet client's bytes against a TelnetLink and checks what comes of them: data, terminal
 * type, window size, refusals and the replies to the byte. A link is started first, as its opening
 * requests decide whether a client's words count as answers or as new requests. `after` does this
 * for the negotiation table and for the tests that cut or repeat a client's bytes; a second table
 * covers sending. The last test feeds noise and then checks that ordinary data still gets through.
 */
#include "hosts/callers/telnet_link.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace callers {
namespace {

// Telnet's bytes, by name, to write what a client sends.
constexpr char IAC = '\xFF', SB = '\xFA', SE = '\xF0';
constexpr char WILL = '\xFB', WONT = '\xFC', DO = '\xFD', DONT = '\xFE';
constexpr char BINARY = '\x00', ECHO = '\x01', SGA = '\x03', TTYPE = '\x18', NAWS = '\x1F';
constexpr char IS = '\x00', SEND = '\x01';

// The braces build the string from three chars, so BINARY, which is zero, is kept; a C string
// would end at it.
std::string neg(char command, char option) {
  return {IAC, command, option};
}
// Each side goes as two bytes, high one first: 80 by 25 is 0, 80, 0, 25, and 65535 by 65535
// becomes eight 0xFF bytes after doubling.
std::string naws(int columns, int rows) {
  std::string s{IAC, SB, NAWS};
  for (int v : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
    s += static_cast<char>(v);
    if (static_cast<char>(v) == IAC) s += IAC;  // 255 doubled, as NAWS has it
  }
  return s + IAC + SE;
}
std::string ttype_is(const std::string& name) {
  return std::string{IAC, SB, TTYPE, IS} + name + IAC + SE;
}
const std::string ttype_send{IAC, SB, TTYPE, SEND, IAC, SE};

struct Seen {
  TelnetEvents events;
  std::string out;
  std::string type;
  int columns = 0, rows = 0;
};

// Runs the client's bytes through a started link, in one call when split is 0, otherwise in pieces
// of split bytes with a shorter last one: 10 bytes at 4 go as 4, 4 and 2. Events and replies add
// up in the same Seen across the calls.
Seen after(const std::string& client, std::size_t split = 0) {
  TelnetLink link;
  Seen seen;
  std::string start;
  // The opening requests go to a string of their own, so seen.out holds only the replies to the
  // client.
  link.start(start);
  const auto* bytes = reinterpret_cast<const uint8_t*>(client.data());
  if (split == 0) {
    link.receive(bytes, client.size(), seen.events, seen.out);
  } else {
    for (std::size_t at = 0; at < client.size(); at += split)
      link.receive(bytes + at, std::min(split, client.size() - at), seen.events, seen.out);
  }
  seen.type = link.terminal_type();
  seen.columns = link.columns();
  seen.rows = link.rows();
  return seen;
}

TEST(TelnetLink, StartAsksForACharacterAtATimeSession) {
  TelnetLink link;
  std::string out;
  link.start(out);
  EXPECT_EQ(out, neg(WILL, ECHO) + neg(WILL, SGA) + neg(DO, SGA) + neg(WILL, BINARY) +
                     neg(DO, BINARY) + neg(DO, TTYPE) + neg(DO, NAWS));
}

struct Negotiation {
  const char* name;
  std::string client;
  std::string data;
  std::string type;
  int columns, rows;
  bool type_changed, size_changed, refused_type, refused_size;
  std::string out;  // the replies, exactly
};

class Negotiations : public testing::TestWithParam<Negotiation> {};

TEST_P(Negotiations, GiveTheirEvents) {
  const Negotiation& n = GetParam();
  Seen seen = after(n.client);
  EXPECT_EQ(seen.events.data, n.data);
  EXPECT_EQ(seen.type, n.type);
  EXPECT_EQ(seen.columns, n.columns);
  EXPECT_EQ(seen.rows, n.rows);
  EXPECT_EQ(seen.events.terminal_type_changed, n.type_changed);
  EXPECT_EQ(seen.events.size_changed, n.size_changed);
  EXPECT_EQ(seen.events.refused_terminal_type, n.refused_type);
  EXPECT_EQ(seen.events.refused_size, n.refused_size);
  EXPECT_EQ(seen.out, n.out);
}

// Consents to the seven requests of start in the order they were sent, then reports 80 by 25.
// Being answers, these draw no replies of their own; only WILL TERMINAL-TYPE leads to one,
// ttype_send.
const std::string linux_client = neg(DO, ECHO) + neg(DO, SGA) + neg(WILL, SGA) + neg(DO, BINARY) +
                                 neg(WILL, BINARY) + neg(WILL, TTYPE) + neg(WILL, NAWS) +
                                 naws(80, 25);
// The closing IAC SE is there, so a link that stopped storing at its limit still has to find it:
// neither the 102400 letters nor `tail` may surface as data.
const std::string long_sb =
    std::string{IAC, SB, TTYPE, IS} + std::string(100 * 1024, 'A') + "tail" + IAC + SE;
// A subnegotiation bigger than libtelnet's own 16 KiB buffer, which passes the rest on as data.
const std::string endless_sb = std::string{IAC, SB, NAWS} + std::string(20000, 'B');

// A row gives name, client, data, type, columns, rows, the four flags in declared order and the
// replies. The type comes out lowercased, without spaces, control bytes or bytes above ASCII, and
// cut to 40 characters. A size with a zero side gives 0 by 0 yet still sets size_changed, while a
// NAWS with too few bytes changes nothing. Outside BINARY the NUL after a CR is removed; inside it
// is data. The lambda makes each name part of a test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clients, Negotiations,
    testing::Values(
        // Debian's telnet: agrees to everything asked, then TTYPE SEND is answered.
        Negotiation{"linux_telnet", linux_client + ttype_is("XTERM-256COLOR") + "hi", "hi",
                    "xterm-256color", 80, 25, true, true, false, false, ttype_send},
        Negotiation{"refuses_everything",
                    neg(DONT, ECHO) + neg(DONT, SGA) + neg(WONT, SGA) + neg(DONT, BINARY) +
                        neg(WONT, BINARY) + neg(WONT, TTYPE) + neg(WONT, NAWS) + "x",
                    "x", "", 0, 0, false, false, true, true, ""},
        // Options never asked for are refused, each time.
        Negotiation{"asks_for_others", neg(DO, '\x22') + neg(WILL, '\x27') + neg(DO, '\x22'), "",
                    "", 0, 0, false, false, false, false,
                    neg(WONT, '\x22') + neg(DONT, '\x27') + neg(WONT, '\x22')},
        Negotiation{"naws_0x0", naws(0, 0), "", "", 0, 0, false, true, false, false, ""},
        Negotiation{"naws_one_side_0", naws(80, 0), "", "", 0, 0, false, true, false, false, ""},
        Negotiation{"naws_max", naws(65535, 65535), "", "", max_columns, max_rows, false, true,
                    false, false, ""},
        Negotiation{"naws_1x1", naws(1, 1), "", "", min_columns, min_rows, false, true, false,
                    false, ""},
        Negotiation{"naws_short", std::string{IAC, SB, NAWS, 0, 80, IAC, SE}, "", "", 0, 0, false,
                    false, false, false, ""},
        Negotiation{"naws_then_later", naws(80, 25) + naws(132, 50), "", "", 132, 50, false, true,
                    false, false, ""},
        Negotiation{"ttype_control_bytes", ttype_is("x\x1b[2Jterm\r\n\x07 \x7f\xe9!"), "",
                    "x[2jterm!", 0, 0, true, false, false, false, ""},
        Negotiation{"ttype_cut", ttype_is(std::string(60, 'Q')), "", std::string(40, 'q'), 0, 0,
                    true, false, false, false, ""},
        // Longer than max_subnegotiation: dropped whole, none of it data, what follows read.
        Negotiation{"ttype_100k", long_sb + "ok", "ok", "", 0, 0, false, false, false, false, ""},
        Negotiation{"sb_never_ends", endless_sb + "data", "", "", 0, 0, false, false, false, false,
                    ""},
        Negotiation{"sb_ends_late", endless_sb + "data" + IAC + SE + "after", "after", "", 0, 0,
                    false, false, false, false, ""},
        // IAC and a command inside a subnegotiation ends it, dropped; the command counts.
        Negotiation{"sb_broken_by_command",
                    std::string{IAC, SB, NAWS, 0, 80} + neg(WONT, NAWS) + "z", "z", "", 0, 0, false,
                    false, false, true, ""},
        Negotiation{"other_sb_dropped",
                    std::string{IAC, SB, '\x56', IAC, SE} + "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07",
                    "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07", "", 0, 0, false, false, false, false, ""},
        Negotiation{"iac_iac_in_data", std::string{'a', IAC, IAC, 'b'},
                    "a\xFF"
                    "b",
                    "", 0, 0, false, false, false, false, ""},
        Negotiation{"commands_in_data", std::string{'a', IAC, '\xF1', 'b', IAC, '\xF6', 'c'}, "abc",
                    "", 0, 0, false, false, false, false, ""},
        Negotiation{"cr_nul_outside_binary", std::string("a\r\0b\r\nc", 7), "a\rb\r\nc", "", 0, 0,
                    false, false, false, false, ""},
        Negotiation{"cr_nul_in_binary", neg(WILL, BINARY) + std::string("a\r\0b", 4),
                    std::string("a\r\0b", 4), "", 0, 0, false, false, false, false, ""}),
    [](const testing::TestParamInfo<Negotiation>& info) { return std::string(info.param.name); });

TEST(TelnetLink, SplitAtEveryByteGivesTheSameEventsAsWhole) {
  // Puts in one stream the places where a cut could hurt: a doubled IAC, a NAWS broken off by
  // WONT, a long terminal type and a CR followed by NUL.
  const std::string client = linux_client + ttype_is("XTERM-256COLOR") + "a" + IAC + IAC +
                             std::string{IAC, SB, NAWS, 0, 80} + neg(WONT, NAWS) + "b" +
                             std::string{IAC, SB, TTYPE, IS} + std::string(300, 'A') + IAC + SE +
                             "\r" + std::string(1, '\0') + "end";
  const Seen whole = after(client);
  for (std::size_t split = 1; split < client.size(); ++split) {
    Seen parts = after(client, split);
    EXPECT_EQ(parts.events.data, whole.events.data) << split;
    EXPECT_EQ(parts.out, whole.out) << split;
    EXPECT_EQ(parts.type, whole.type) << split;
    EXPECT_EQ(parts.columns, whole.columns) << split;
    EXPECT_EQ(parts.rows, whole.rows) << split;
    EXPECT_EQ(parts.events.refused_size, whole.events.refused_size) << split;
  }
  // Eight bytes: a, 0xFF, b, CR, NUL and end. The literal breaks off after \xFF because b would be
  // read as another hex digit, and the length is given because of the NUL.
  EXPECT_EQ(whole.events.data, std::string("a\xFF"
                                           "b\r\0end",
                                           8));  // BINARY: the NUL is data
}

TEST(TelnetLink, TerminalTypeAskedOnlyAsOftenAsAllowed) {
  // A client flipping WILL and WONT TERMINAL-TYPE gets TTYPE SEND a few times, then no more.
  std::string client;
  for (int i = 0; i < 50; ++i) client += neg(WILL, TTYPE) + neg(WONT, TTYPE);
  Seen seen = after(client);
  std::size_t sends = 0;
  for (std::size_t at = 0; (at = seen.out.find(ttype_send, at)) != std::string::npos; ++at) ++sends;
  EXPECT_GE(sends, 1u);
  EXPECT_LE(sends, 5u);
}

struct Sent {
  const char* name;
  bool binary;  // the client said DO BINARY
  std::string data, out;
};

class Sending : public testing::TestWithParam<Sent> {};

TEST_P(Sending, DoublesIacAndEscapesCrOutsideBinary) {
  const Sent& s = GetParam();
  TelnetLink link;
  std::string start, replies, out;
  link.start(start);
  TelnetEvents events;
  // DO BINARY accepts the WILL BINARY offered by start, and must arrive before send, as it decides
  // whether a CR is escaped.
  if (s.binary) {
    std::string client = neg(DO, BINARY);
    link.receive(reinterpret_cast<const uint8_t*>(client.data()), client.size(), events, replies);
  }
  link.send(s.data, out);
  EXPECT_EQ(out, s.out);
}

// A CR outside BINARY gets a NUL unless an LF follows, and one at the end of the data gets it at
// once, without waiting to see what the next send brings. 0xFF is doubled in both modes.
INSTANTIATE_TEST_SUITE_P(
    Data, Sending,
    testing::Values(Sent{"binary_iac", true,
                         "a\xFF\xFF"
                         "b\r",
                         "a\xFF\xFF\xFF\xFF"
                         "b\r"},
                    Sent{"binary_cr_untouched", true, "\r\x1b[H\r\n", "\r\x1b[H\r\n"},
                    Sent{"nvt_bare_cr", false, "a\rb", std::string("a\r\0b", 4)},
                    Sent{"nvt_crlf", false, "a\r\nb", "a\r\nb"},
                    Sent{"nvt_cr_at_end", false, "a\r", std::string("a\r\0", 3)},
                    Sent{"nvt_iac_and_cr", false, "\xFF\r\xFF",
                         std::string("\xFF\xFF\r\0\xFF\xFF", 6)}),
    [](const testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

TEST(TelnetLink, RandomBytesNeverGiveMoreDataThanCame) {
  // A megabyte of noise in uneven pieces: the link keeps going, every data byte was the
  // caller's, and the replies stay in proportion to what came.
  std::mt19937 random(7);
  TelnetLink link;
  std::string start;
  link.start(start);
  std::size_t total = 0, data = 0, out = 0;
  std::vector<uint8_t> chunk;
  while (total < 1 << 20) {
    chunk.resize(1 + random() % 4096);
    for (uint8_t& b : chunk) b = static_cast<uint8_t>(random());
    // New for each chunk, as receive adds to what is there: a kept one would count earlier data
    // again.
    TelnetEvents events;
    std::string replies;
    link.receive(chunk.data(), chunk.size(), events, replies);
    total += chunk.size();
    data += events.data.size();
    out += replies.size();
    EXPECT_LE(link.terminal_type().size(), max_terminal_type);
  }
  EXPECT_LE(data, total);
  EXPECT_LE(out, 2 * total);
  // And still a telnet link afterwards, once any subnegotiation the noise began is ended.
  std::string client = std::string{IAC, SE, IAC, SE} + "hello";
  // IAC SE is sent twice because the noise may end in a lone IAC: the first pair's IAC then
  // completes an escaped 0xFF, and only the second pair ends the subnegotiation.
  TelnetEvents events;
  std::string replies;
  link.receive(reinterpret_cast<const uint8_t*>(client.data()), client.size(), events, replies);
  EXPECT_NE(events.data.find("hello"), std::string::npos);
}

}  // namespace
}  // namespace callers
