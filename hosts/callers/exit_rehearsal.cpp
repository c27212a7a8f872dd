/*
 * Runs the intro to its end in a forked child and brings back what it left through an anonymous
 * mapping both processes share. The child fills the mapping from the run's observers and the final
 * machine; the parent waits, and copies the result out only after a clean exit, so on failure the
 * caller's rehearsal stays untouched.
 */
#include "hosts/callers/exit_rehearsal.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/intro/intro_table.h"
#include "core/scroller/scroller.h"
#include "hosts/headless/run.h"
#include "support/message.h"

namespace callers {
namespace {

// The result leaves the mapping through memcpy, which is only defined for such a type.
static_assert(std::is_trivially_copyable_v<ExitRehearsal>);

// The child's part: the whole run, Esc in frame 1, each fade pass's DAC and the printed text kept.
void rehearse(ExitRehearsal& out) {
  uint32_t fade_pass = 0;
  headless::Observers observers;
  observers.picture = [&](vpc::Moment moment, uint32_t) {
    if (moment == vpc::Moment::dac_write && fade_pass < fade_frames) {
      std::memcpy(out.fade_dacs[fade_pass++], vpc::machine.dac, vpc::dac_components);
    }
  };
  observers.console = [&](std::string_view bytes) {
    // Keeps what still fits: with 16380 bytes held and 10 arriving, room is 4, so 4 are copied and
    // later text adds nothing.
    const std::size_t room = max_printed_end_text - out.printed_bytes;
    const std::size_t taken = bytes.size() < room ? bytes.size() : room;
    std::memcpy(out.printed + out.printed_bytes, bytes.data(), taken);
    out.printed_bytes += static_cast<uint32_t>(taken);
  };
  headless::Script script;
  script.esc_frame = 1;
  headless::run(script, observers);
  out.end_machine = vpc::machine;
  out.end_machine.hooks = {};
  out.pass_frames = pass_frames(intro_table.scroll_text);
  out.end_cells = intro_table.end_text == nullptr;
}

}  // namespace

bool rehearse_exit(ExitRehearsal& rehearsal, std::string& error) {
  // MAP_SHARED is what lets the parent see the child's writes; with a private mapping they would
  // stay in the child.
  void* shared = mmap(nullptr, sizeof(ExitRehearsal), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    error = support::cannot("map memory for the end of the intro", errno);
    return false;
  }
  // The braces zero the struct, so printed_bytes starts at 0 as the console observer needs.
  auto* result = new (shared) ExitRehearsal{};
  const pid_t child = fork();
  if (child == 0) {
    rehearse(*result);
    // Not exit: that would run the exit handlers and flush the stdio buffers inherited from the
    // parent a second time.
    _exit(0);
  }
  int status = 0;
  const bool ran = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0;
  if (child < 0) {
    error = support::cannot("start a process for the end of the intro", errno);
  } else if (!ran) {
    error = "the end of the intro could not be run";
  } else {
    std::memcpy(static_cast<void*>(&rehearsal), result, sizeof rehearsal);
  }
  munmap(shared, sizeof(ExitRehearsal));
  return ran;
}

}  // namespace callers
