// One caller's session on its own, its line played by the test: the phases in their order, what
// the terminal's answers decide, and what a line that takes nothing costs. Each test runs the
// broadcast in a process of its own, as the intro runs once per process.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/palette/palette.h"
#include "hosts/callers/broadcast.h"
#include "hosts/callers/exit_rehearsal.h"
#include "hosts/callers/frame_cache.h"
#include "hosts/callers/session.h"
#include "tests/helpers/isolated.h"
#include "vpc/retrace_clock.h"

namespace callers {
namespace {

constexpr uint64_t ms = 1'000'000;

// One caller on a raw line (no telnet), the broadcast beside it, the fade learnt as a server
// learns it. The line takes everything queued, unless the test stalls it.
struct Setting {
  std::unique_ptr<ExitRehearsal> rehearsal = std::make_unique<ExitRehearsal>();
  FrameCache cache;
  Broadcast broadcast;
  std::unique_ptr<Session> session;
  std::string received;

  explicit Setting(uint32_t frames = 0, bool telnet = false) {
    std::string error;
    if (!rehearse_exit(*rehearsal, error)) throw std::runtime_error(error);
    broadcast.start();
    SessionSetup setup;
    setup.telnet = telnet;
    setup.frames = frames;
    session = std::make_unique<Session>(setup, *rehearsal, cache, 1);
  }
  void send(const std::string& bytes, uint64_t at) {
    session->receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at);
  }
  // The terminal's size and its device attributes, those of a sixel terminal.
  void answer(uint64_t at) { send("\x1B[24;100R\x1B[?62;4c", at); }
  void drain() {
    while (session->has_output()) {
      received.append(session->output_data(), session->output_size());
      session->sent(session->output_size());
    }
  }
  // Steps session and broadcast through the retraces due by `until`, a retrace at a time; a
  // line that is not reading takes nothing.
  void run(uint64_t from, uint64_t until, bool reading = true) {
    for (uint64_t now = from; now <= until; now += vpc::retrace_due_ns(1)) {
      if (session->phase() == Session::Phase::intro) {
        broadcast.advance(now);
      } else {
        broadcast.pause();
      }
      session->step(broadcast, now);
      if (reading) drain();
    }
  }
};

struct Outcome {
  Session::Phase phase;
  Rendering rendering;
  int columns, rows;
  uint64_t frames_shown;
  bool still_greeting;
  bool fading_after_esc;
  bool end_text_sent;
  bool ended_by_key;
  std::size_t most_queued;
  std::size_t first_frame_bytes;

  void note(const Session& session) {
    phase = session.phase();
    rendering = session.profile().rendering;
    columns = session.profile().columns;
    rows = session.profile().rows;
  }
};

TEST(Session, GreetingEndsAsSoonAsTheTerminalHasAnsweredAndItsAnswersChooseTheRendering) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    setting.drain();
    setting.answer(5 * ms);
    setting.session->step(setting.broadcast, 6 * ms);
    out.note(*setting.session);
  });
  EXPECT_EQ(outcome->phase, Session::Phase::intro);
  EXPECT_EQ(outcome->rendering, Rendering::sixel);
  EXPECT_EQ(outcome->columns, 100);
  EXPECT_EQ(outcome->rows, 24);
}

TEST(Session, ATerminalTypeRefusedInOnePacketIsNotWaitedForInTheNext) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting(0, true);
    setting.drain();
    setting.send("\xFF\xFC\x18", 5 * ms);  // WONT TERMINAL-TYPE
    setting.answer(6 * ms);
    setting.session->step(setting.broadcast, 7 * ms);
    out.note(*setting.session);
  });
  EXPECT_EQ(outcome->phase, Session::Phase::intro);
}

TEST(Session, ATerminalThatAnswersNothingGetsAnsiAt80By25AfterTheBoundedWait) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    setting.run(1, greeting_ms * ms - ms);
    out.still_greeting = setting.session->phase() == Session::Phase::greeting;
    setting.run(greeting_ms * ms + 1, greeting_ms * ms + 2 * ms);
    out.note(*setting.session);
  });
  EXPECT_TRUE(outcome->still_greeting) << "still asking just before the wait is over";
  EXPECT_EQ(outcome->phase, Session::Phase::intro);
  EXPECT_EQ(outcome->rendering, Rendering::ansi);
  EXPECT_EQ(outcome->columns, 80);
  EXPECT_EQ(outcome->rows, 25);
}

TEST(Session, EscGivesEveryFadePassThenTheEndScreenThenAKeyEndsIt) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    Session& session = *setting.session;
    setting.answer(2 * ms);
    setting.run(3 * ms, 500 * ms);
    setting.send("\x1B", 501 * ms);
    // The lone Esc is told from a sequence's start by the silence after it; the intro goes on
    // until then.
    setting.run(502 * ms, 545 * ms);
    out.fading_after_esc = session.phase() == Session::Phase::fading;
    const uint64_t intro_frames = session.frames_shown();
    setting.run(546 * ms, 2500 * ms);
    out.frames_shown = session.frames_shown() - intro_frames;
    out.phase = session.phase();
    out.end_text_sent = setting.received.find("Call Korvel BBS Now!!!") != std::string::npos;
    setting.send("x", 2501 * ms);
    setting.run(2502 * ms, 2510 * ms);
    out.ended_by_key = session.over();
  });
  EXPECT_TRUE(outcome->fading_after_esc) << "fading once the Esc is told from a sequence";
  EXPECT_EQ(outcome->frames_shown, static_cast<uint64_t>(fade_frames));
  EXPECT_EQ(outcome->phase, Session::Phase::end_screen);
  EXPECT_TRUE(outcome->end_text_sent);
  EXPECT_TRUE(outcome->ended_by_key) << "a key after the end screen ends the call";
}

TEST(Session, TheFrameLimitEndsTheIntroAfterThatManyFramesWhetherOrNotTheLineTookThem) {
  for (bool reading : {true, false}) {
    auto outcome = in_fresh_process<Outcome>([reading](Outcome& out) {
      Setting setting(20);
      setting.answer(2 * ms);
      setting.drain();
      setting.run(3 * ms, 3 * ms + vpc::retrace_due_ns(30), reading);
      out.phase = setting.session->phase();
    });
    EXPECT_EQ(outcome->phase, Session::Phase::fading) << (reading ? "reading" : "not reading");
  }
}

TEST(Session, ALineThatTakesNothingHoldsOneFrameAtMost) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    Session& session = *setting.session;
    setting.answer(2 * ms);
    setting.drain();
    session.step(setting.broadcast, 3 * ms);
    setting.run(3 * ms, 20 * ms, false);  // the first frame, not taken
    // The first frame's bytes stay queued, and nothing joins them however many frames pass.
    out.first_frame_bytes = session.has_output() ? session.output_size() : 0;
    setting.run(21 * ms, 3000 * ms, false);
    out.most_queued = session.has_output() ? session.output_size() : 0;
    out.frames_shown = session.frames_shown();
  });
  EXPECT_GT(outcome->first_frame_bytes, 0u);
  EXPECT_EQ(outcome->most_queued, outcome->first_frame_bytes);
  EXPECT_EQ(outcome->frames_shown, 1u) << "no frame is queued behind the one on its way";
}

}  // namespace
}  // namespace callers
