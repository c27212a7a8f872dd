#include "support/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/intro/end_text.h"
#include "core/intro/intro.h"
#include "tests/helpers/isolated.h"
#include "vpc/retrace_clock.h"
#include "vpc/virtual_pc.h"

namespace {

using vpc::retrace_due_by;
using vpc::retrace_due_ns;

// A host on a clock of its own: time moves only when the pacer waits, to wherever `wake` says
// that wait ends. Stops the first time a wait would end at or past stop_at_ns, or once the PC
// has run stop_after_retraces.
class FakeHost final : public support::PacedHost {
 public:
  uint64_t now = 0;
  uint64_t stop_at_ns = UINT64_MAX;
  uint64_t stop_after_retraces = UINT64_MAX;
  std::function<uint64_t(uint64_t deadline)> wake = [](uint64_t deadline) { return deadline; };
  std::map<uint64_t, std::vector<uint8_t>> keys;  // by retrace

  bool stopped = false;
  uint64_t early_runs = 0;        // retraces run before they were due
  uint64_t waits_not_due = 0;     // waits with retraces due and not run, or for the wrong time
  uint64_t keys_misnumbered = 0;  // keys asked for with a retrace number or time not the PC's
  std::vector<uint64_t> batches;  // retraces run between two looks at the input
  uint64_t in_batch = 0;

  uint64_t now_ns() override { return now; }
  void read_input() override {}
  bool stop_asked() override { return stopped || vpc::machine.retraces >= stop_after_retraces; }
  void wait_until(uint64_t deadline_ns) override {
    const uint64_t run = vpc::machine.retraces;
    if (retrace_due_by(now) != run || deadline_ns != retrace_due_ns(run + 1)) ++waits_not_due;
    const uint64_t woke = wake(deadline_ns);
    if (woke >= stop_at_ns) {
      stopped = true;
    } else {
      now = woke;
    }
  }
  void keys_due(uint64_t retrace, uint64_t due_ns, std::vector<uint8_t>& bytes) override {
    if (retrace != vpc::machine.retraces || due_ns != retrace_due_ns(retrace)) ++keys_misnumbered;
    auto found = keys.find(retrace);
    if (found != keys.end()) bytes.insert(bytes.end(), found->second.begin(), found->second.end());
  }
  void retrace_run(uint64_t retrace) override {
    if (now < retrace_due_ns(retrace)) ++early_runs;
    ++in_batch;
  }
  void present() override { batches.push_back(std::exchange(in_batch, 0)); }
};

std::string console;
void on_console(void*, const char* bytes, uint32_t count) {
  console.append(bytes, count);
}

// The intro just after its start-up, as a host has it when it starts pacing.
bool started_intro() {
  console.clear();
  vpc::Hooks hooks;
  hooks.console = &on_console;
  vpc::power_on(hooks);
  start_intro();
  return resume_sequence();
}

std::string expected_end_text() {
  return std::string(end_text.bytes, std::strchr(end_text.bytes, '$') - end_text.bytes);
}

// What a paced run left behind, brought back from the child process it ran in.
struct Outcome {
  bool still_running;
  uint64_t pacer_retraces, pc_retraces, final_now;
  uint64_t early_runs, waits_not_due, keys_misnumbered;
  uint64_t batches[16];
  uint64_t largest_batch;
  uint32_t esc_tests, dac_writes;
  bool silent_before_finish;  // nothing printed while paced
  bool exited;
  uint8_t exit_code;
  bool end_text_printed;  // exactly the end text, once
};

// The intro paced on the host in a fresh process (its state starts from the program's data and
// nothing resets it), then, with finish, ended unseen.
std::unique_ptr<Outcome> paced(const std::function<void(FakeHost&)>& set_up, uint64_t most_at_once,
                               bool finish = false) {
  return in_fresh_process<Outcome>([&](Outcome& o) {
    FakeHost host;
    set_up(host);
    support::Pacer pacer(host, most_at_once);
    o.still_running = pacer.run(started_intro());
    o.silent_before_finish = console.empty();
    if (finish && o.still_running) support::finish_unseen();
    o.pacer_retraces = pacer.retraces();
    o.pc_retraces = vpc::machine.retraces;
    o.final_now = host.now;
    o.early_runs = host.early_runs;
    o.waits_not_due = host.waits_not_due;
    o.keys_misnumbered = host.keys_misnumbered;
    for (std::size_t i = 0; i < host.batches.size() && i < 16; ++i) o.batches[i] = host.batches[i];
    for (uint64_t b : host.batches) o.largest_batch = std::max(o.largest_batch, b);
    o.esc_tests = vpc::machine.esc_tests;
    o.dac_writes = vpc::machine.dac_writes;
    o.exited = vpc::machine.exited;
    o.exit_code = vpc::machine.exit_code;
    o.end_text_printed = console == expected_end_text();
  });
}

// 1000 s of waits that each end exactly when asked: the 70086 retraces due in that time, each
// run when due and none before, as many as retrace_due_ns says and not one more.
TEST(Pacer, RunsEveryRetraceDueOverALongRunAndNoMore) {
  auto o = paced([](FakeHost& host) { host.stop_at_ns = 1'000'000'000'000; }, 70);
  EXPECT_TRUE(o->still_running);
  EXPECT_EQ(o->pacer_retraces, 70'086u);
  EXPECT_EQ(o->pc_retraces, 70'086u);
  EXPECT_EQ(o->early_runs, 0u);
  EXPECT_EQ(o->waits_not_due, 0u);
}

// Waits that end up to 20 ms late, a frame and more, in an irregular pattern: however late each
// wake, the count is the clock's, so lateness never adds up.
TEST(Pacer, LateWakesDoNotAddUp) {
  auto o = paced(
      [](FakeHost& host) {
        host.wake = [wakes = uint64_t{0}](uint64_t deadline) mutable {
          return deadline + (++wakes * 7'919'113) % 20'000'000;
        };
        host.stop_at_ns = 600'000'000'000;
      },
      70);
  EXPECT_EQ(o->pacer_retraces, retrace_due_by(o->final_now));
  EXPECT_EQ(o->pc_retraces, o->pacer_retraces);
  EXPECT_GT(o->pacer_retraces, retrace_due_by(600'000'000'000 - 30'000'000));
  EXPECT_EQ(o->early_runs, 0u);
  EXPECT_EQ(o->waits_not_due, 0u);
}

// Ten seconds behind at once (a stopped process): the 700 retraces due then all run, in runs of
// at most most_at_once with the input looked at and a present between; one at a time for the
// terminal.
TEST(Pacer, CatchesUpInBoundedRuns) {
  struct Case {
    uint64_t most_at_once;
    std::vector<uint64_t> first_batches;
  };
  for (const Case& c : {Case{70, {1, 1, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 1, 1}},
                        Case{1, {1, 1, 1, 1, 1, 1, 1, 1}}}) {
    auto o = paced(
        [](FakeHost& host) {
          host.wake = [wakes = 0](uint64_t deadline) mutable {
            return ++wakes == 3 ? deadline + 10'000'000'000 : deadline;
          };
          host.stop_after_retraces = 720;
        },
        c.most_at_once);
    EXPECT_TRUE(o->still_running);
    EXPECT_EQ(o->pc_retraces, 720u);
    EXPECT_EQ(std::vector<uint64_t>(o->batches, o->batches + c.first_batches.size()),
              c.first_batches);
    EXPECT_EQ(o->largest_batch, c.most_at_once);
    EXPECT_EQ(o->early_runs, 0u);
    EXPECT_EQ(o->waits_not_due, 0u);
  }
}

// The keys due with a retrace reach the keyboard after it and before its frame: an Esc pressed
// with retrace 5 and released with 6 is seen by frame 5's test, and the intro ends by itself.
TEST(Pacer, KeysReachTheKeyboardBeforeTheirRetracesFrame) {
  auto o = paced(
      [](FakeHost& host) {
        host.keys[5] = {esc_make_code};
        host.keys[6] = {esc_make_code | 0x80};
      },
      70);
  EXPECT_FALSE(o->still_running);
  EXPECT_EQ(o->keys_misnumbered, 0u);
  EXPECT_EQ(o->esc_tests, 5u);
  EXPECT_EQ(o->dac_writes, 64u);  // the whole fade
  EXPECT_TRUE(o->exited);
  EXPECT_EQ(o->exit_code, 0);
  EXPECT_TRUE(o->end_text_printed);
}

// Stopped from outside at any point, the intro still ends its own way, unseen: the end text
// once, exit code 0.
TEST(FinishUnseen, EndsTheIntroWithItsEndText) {
  struct Case {
    const char* when;
    uint64_t stop_after_retraces;
    std::map<uint64_t, std::vector<uint8_t>> keys;
  };
  for (const Case& c : {Case{"right after start-up", 0, {}}, Case{"during the frame loop", 100, {}},
                        Case{"during the fade", 20, {{5, {esc_make_code}}}},
                        Case{"with other keys typed", 30, {{3, {0x1E, 0x9E, 0x30}}}}}) {
    auto o = paced(
        [&](FakeHost& host) {
          host.stop_after_retraces = c.stop_after_retraces;
          host.keys = c.keys;
        },
        70, true);
    EXPECT_TRUE(o->still_running) << c.when;
    EXPECT_EQ(o->pacer_retraces, c.stop_after_retraces) << c.when;
    EXPECT_TRUE(o->silent_before_finish) << c.when;
    EXPECT_TRUE(o->exited) << c.when;
    EXPECT_EQ(o->exit_code, 0) << c.when;
    EXPECT_TRUE(o->end_text_printed) << c.when;
  }
}

}  // namespace
