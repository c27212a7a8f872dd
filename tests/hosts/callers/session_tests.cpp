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

// The line: everything the session queues is taken at once, unless the line is stalled.
struct Line {
  std::string received;
  void drain(Session& session) {
    while (session.has_output()) {
      received.append(session.output_data(), session.output_size());
      session.sent(session.output_size());
    }
  }
};

struct Setting {
  std::unique_ptr<ExitRehearsal> rehearsal = std::make_unique<ExitRehearsal>();
  FrameCache cache;
  Broadcast broadcast;
  Setting() {
    std::string error;
    if (!rehearse_exit(*rehearsal, error)) throw std::runtime_error(error);
    broadcast.start();
  }
  // Steps session and broadcast through the retraces due by `until`, a retrace at a time.
  void run(Session& session, Line* line, uint64_t from, uint64_t until) {
    for (uint64_t now = from; now <= until; now += vpc::retrace_due_ns(1)) {
      if (session.phase() == Session::Phase::intro) {
        broadcast.advance(now);
      } else {
        broadcast.pause();
      }
      session.step(broadcast, now);
      if (line) line->drain(session);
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
};

const std::string answers = "\x1B[24;100R\x1B[?62;4c";

TEST(Session, GreetingEndsAsSoonAsTheTerminalHasAnsweredAndItsAnswersChooseTheRendering) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    SessionSetup setup;
    setup.telnet = false;
    Session session(setup, *setting.rehearsal, setting.cache, 1);
    Line line;
    line.drain(session);
    session.receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), 5 * ms);
    session.step(setting.broadcast, 6 * ms);
    out.phase = session.phase();
    out.rendering = session.profile().rendering;
    out.columns = session.profile().columns;
    out.rows = session.profile().rows;
  });
  EXPECT_EQ(outcome->phase, Session::Phase::intro);
  EXPECT_EQ(outcome->rendering, Rendering::sixel);
  EXPECT_EQ(outcome->columns, 100);
  EXPECT_EQ(outcome->rows, 24);
}

TEST(Session, ATerminalThatAnswersNothingGetsAnsiAt80By25AfterTheBoundedWait) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    SessionSetup setup;
    setup.telnet = false;
    Session session(setup, *setting.rehearsal, setting.cache, 1);
    Line line;
    setting.run(session, &line, 1, greeting_ms * ms - ms);
    out.still_greeting = session.phase() == Session::Phase::greeting;
    setting.run(session, &line, greeting_ms * ms + 1, greeting_ms * ms + 2 * ms);
    out.phase = session.phase();
    out.rendering = session.profile().rendering;
    out.columns = session.profile().columns;
    out.rows = session.profile().rows;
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
    SessionSetup setup;
    setup.telnet = false;
    Session session(setup, *setting.rehearsal, setting.cache, 1);
    Line line;
    session.receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), 2 * ms);
    setting.run(session, &line, 3 * ms, 500 * ms);
    const uint8_t esc = 0x1B;
    session.receive(&esc, 1, 501 * ms);
    // The lone Esc is told from a sequence's start by the silence after it; the intro goes on
    // until then.
    setting.run(session, &line, 502 * ms, 545 * ms);
    out.phase = session.phase();
    const uint64_t intro_frames = session.frames_shown();
    setting.run(session, &line, 546 * ms, 2500 * ms);
    out.fading_after_esc = out.phase == Session::Phase::fading;
    out.frames_shown = session.frames_shown() - intro_frames;
    out.phase = session.phase();
    const char* faithful = "Call Korvel BBS Now!!!";
    out.end_text_sent = line.received.find(faithful) != std::string::npos;
    const uint8_t key = 'x';
    session.receive(&key, 1, 2501 * ms);
    setting.run(session, &line, 2502 * ms, 2510 * ms);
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
      Setting setting;
      SessionSetup setup;
      setup.telnet = false;
      setup.frames = 20;
      Session session(setup, *setting.rehearsal, setting.cache, 1);
      Line line;
      session.receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), 2 * ms);
      line.drain(session);
      setting.run(session, reading ? &line : nullptr, 3 * ms, 3 * ms + vpc::retrace_due_ns(30));
      out.phase = session.phase();
    });
    EXPECT_EQ(outcome->phase, Session::Phase::fading) << (reading ? "reading" : "not reading");
  }
}

TEST(Session, ALineThatTakesNothingHoldsOneFrameAtMost) {
  auto outcome = in_fresh_process<Outcome>([](Outcome& out) {
    Setting setting;
    SessionSetup setup;
    setup.telnet = false;
    Session session(setup, *setting.rehearsal, setting.cache, 1);
    Line line;
    session.receive(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), 2 * ms);
    line.drain(session);
    session.step(setting.broadcast, 3 * ms);
    setting.run(session, nullptr, 3 * ms, 20 * ms);  // the first frame, not taken
    // The first frame's bytes stay queued, and nothing joins them however many frames pass.
    out.first_frame_bytes = session.has_output() ? session.output_size() : 0;
    setting.run(session, nullptr, 21 * ms, 3000 * ms);
    out.most_queued = session.has_output() ? session.output_size() : 0;
    out.frames_shown = session.frames_shown();
  });
  EXPECT_GT(outcome->first_frame_bytes, 0u);
  EXPECT_EQ(outcome->most_queued, outcome->first_frame_bytes);
  EXPECT_EQ(outcome->frames_shown, 1u) << "no frame is queued behind the one on its way";
}

}  // namespace
}  // namespace callers
