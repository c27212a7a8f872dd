#include "hosts/callers/caller_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hosts/terminal/keys.h"

namespace callers {
namespace {

// Bytes arriving together, at one time.
struct Burst {
  uint64_t at_ms;
  std::string bytes;
};

std::vector<CallerEvent> events_of(const std::vector<Burst>& bursts, uint64_t end_ms) {
  CallerInput input;
  std::vector<CallerEvent> out;
  for (const Burst& burst : bursts) {
    input.tick(burst.at_ms, out);
    for (char c : burst.bytes) input.feed(static_cast<uint8_t>(c), burst.at_ms, out);
  }
  input.tick(end_ms, out);
  return out;
}

const CallerEvent esc{CallerEvent::esc};
const CallerEvent key{CallerEvent::key};
const CallerEvent cterm{CallerEvent::cterm_attributes};
CallerEvent attributes(bool sixel) {
  CallerEvent e{CallerEvent::device_attributes};
  e.sixel = sixel;
  return e;
}
CallerEvent position(int row, int column) {
  CallerEvent e{CallerEvent::cursor_position};
  e.row = row;
  e.column = column;
  return e;
}

struct Case {
  const char* name;
  std::vector<Burst> bursts;
  std::vector<CallerEvent> events;  // after a long pause at the end
};

class Replies : public testing::TestWithParam<Case> {};

TEST_P(Replies, GiveTheirEvents) {
  const Case& c = GetParam();
  EXPECT_EQ(events_of(c.bursts, 10'000), c.events);
}

const std::string overlong = "\x1b[" + std::string(100, '1') + "c";

INSTANTIATE_TEST_SUITE_P(
    Terminals, Replies,
    testing::Values(
        Case{"xterm_vt340_da1", {{0, "\x1b[?63;1;2;4;6;9;15;16;22;28;29c"}}, {attributes(true)}},
        Case{"xterm_da1", {{0, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}}, {attributes(false)}},
        Case{"tmux_da1", {{0, "\x1b[?1;2c"}}, {attributes(false)}},
        Case{"foot_da1", {{0, "\x1b[?62;4c"}}, {attributes(true)}},
        // A VT100's 4 is its graphics processor, not sixel; nor is a class of 4.
        Case{"vt100_gpo", {{0, "\x1b[?1;4c"}}, {attributes(false)}},
        Case{"vt132", {{0, "\x1b[?4;6c"}}, {attributes(false)}},
        Case{"da1_bare", {{0, "\x1b[?c"}}, {attributes(false)}},
        Case{"sixel_past_16_kept",
             {{0, "\x1b[?62;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4c"}},
             {attributes(false)}},
        Case{"syncterm_cterm", {{0, "\x1b[=67;84;101;114;109;1;324c"}}, {cterm}},
        Case{"cpr", {{0, "\x1b[25;80R"}}, {position(25, 80)}},
        Case{"cpr_clamped", {{0, "\x1b[0;99999999R"}}, {position(1, 9999)}},
        Case{"cpr_empty_row", {{0, "\x1b[;5R"}}, {position(1, 5)}},
        Case{"cpr_split_over_time", {{0, "\x1b[2"}, {500, "5;8"}, {900, "0R"}}, {position(25, 80)}},
        Case{"arrows", {{0, "\x1b[A\x1b[B\x1bOC\x1b[1;5D"}}, {key, key, key, key}},
        Case{"function_keys", {{0, "\x1bOP\x1b[15~\x1b[24;2~"}}, {key, key, key}},
        Case{"f3_is_no_position", {{0, "\x1b[R\x1b[5R"}}, {key, key}},
        Case{"esc_alone", {{0, "\x1b"}}, {esc}},
        Case{"esc_then_a_later", {{0, "\x1b"}, {31, "a"}}, {esc, key}},
        Case{"alt_a", {{0, "\x1b"}, {29, "a"}}, {key}},
        Case{"esc_esc", {{0, "\x1b\x1b"}}, {esc, esc}},
        Case{"keys", {{0, "ab\r\n\x7f\x01 \xe9"}}, {key, key, key, key, key, key, key, key}},
        Case{"overlong_then_esc", {{0, overlong + "\x1b"}}, {esc}},
        Case{"overlong_then_key", {{0, overlong + "x"}}, {key}},
        Case{"overlong_cut_by_esc", {{0, "\x1b[" + std::string(100, '2') + "\x1b[A"}}, {key}},
        Case{"just_under_the_bound",
             {{0, "\x1b[?62;" + std::string(max_sequence - 8, '0') + "4c"}},
             {attributes(true)}},
        Case{"just_over_the_bound",
             {{0, "\x1b[?62;" + std::string(max_sequence - 7, '0') + "4c"}},
             {}},
        Case{"control_breaks_sequence", {{0, "\x1b[12\rA"}}, {key, key}},
        Case{"unasked_reports_dropped", {{0, "\x1b[>0;276;0c\x1b[?1;2$y\x1b[<0;5;5M"}}, {}},
        Case{"osc_bel", {{0, "\x1b]11;rgb:0000/0000/0000\x07z"}}, {key}},
        Case{"dcs_st", {{0, "\x1bP1$r0m\x1b\\z"}}, {key}},
        Case{"apc_cut_by_esc", {{0, "\x1b_Gi=1;OK\x1b[A"}}, {key}},
        Case{"esc_ends_endless_string",
             {{0, "\x1b]" + std::string(5000, 'x')}, {10, "\x1b"}},
             {esc}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CallerInput, DeadlineIsTheLoneEscsEnd) {
  CallerInput input;
  std::vector<CallerEvent> out;
  EXPECT_EQ(input.deadline_ms(), 0u);
  input.feed(0x1B, 100, out);
  EXPECT_EQ(input.deadline_ms(), 100 + terminal::lone_esc_ms);
  input.tick(100 + terminal::lone_esc_ms - 1, out);
  EXPECT_TRUE(out.empty());
  input.tick(100 + terminal::lone_esc_ms, out);
  EXPECT_EQ(out, std::vector<CallerEvent>{esc});
  EXPECT_EQ(input.deadline_ms(), 0u);
  input.feed(0x1B, 200, out);
  input.feed('[', 201, out);
  EXPECT_EQ(input.deadline_ms(), 0u);  // a sequence waits for its end, however long
}

TEST(CallerInput, RandomBytesNeverGiveMoreEventsThanBytes) {
  std::mt19937 random(11);
  CallerInput input;
  std::vector<CallerEvent> out;
  uint64_t now = 0;
  std::size_t bytes = 0, events = 0;
  for (; bytes < 1 << 20; ++bytes) {
    if (random() % 3 == 0) now += random() % 40;
    // Escapes and sequence bytes more often than chance, to reach every state.
    uint8_t b = static_cast<uint8_t>(random());
    if (b < 0x30) b = static_cast<uint8_t>("\x1b[O]P_;?=\x07\\cR"[b % 14]);
    input.feed(b, now, out);
    input.tick(now, out);
    for (const CallerEvent& e : out) {
      EXPECT_TRUE(e.kind != CallerEvent::cursor_position ||
                  (e.row >= 1 && e.row <= 9999 && e.column >= 1 && e.column <= 9999));
    }
    events += out.size();
    out.clear();
  }
  input.tick(now + 1000, out);
  events += out.size();
  EXPECT_LE(events, bytes);
  EXPECT_GT(events, 0u);
}

}  // namespace
}  // namespace callers
