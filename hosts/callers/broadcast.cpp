#include "hosts/callers/broadcast.h"

#include "core/intro/intro.h"
#include "vpc/retrace_clock.h"
#include "vpc/virtual_pc.h"

namespace callers {
namespace {

// A frame behind by more than this is skipped: callers see the newest, and the clock restarts.
constexpr uint64_t most_retraces_at_once = 8;

}  // namespace

void Broadcast::on_moment(void* self, vpc::Moment moment) {
  if (moment != vpc::Moment::esc_test) return;
  auto* broadcast = static_cast<Broadcast*>(self);
  auto picture = std::make_shared<vpc::Picture>();
  vpc::take_picture(*picture);
  broadcast->picture_ = std::move(picture);
  ++broadcast->frame_;
}

void Broadcast::start() {
  vpc::Hooks hooks;
  hooks.context = this;
  hooks.moment = &on_moment;
  vpc::power_on(hooks);
  start_intro();
  // Start-up, up to the wait for the first retrace.
  resume_sequence();
}

bool Broadcast::advance(uint64_t now_ns) {
  if (paused_) {
    // Retrace `retraces_` was the last one run: the next one is due a retrace from now.
    origin_ns_ =
        static_cast<int64_t>(now_ns) - static_cast<int64_t>(vpc::retrace_due_ns(retraces_));
    paused_ = false;
  }
  const uint64_t before = frame_;
  const int64_t elapsed = static_cast<int64_t>(now_ns) - origin_ns_;
  uint64_t due = elapsed > 0 ? vpc::retrace_due_by(static_cast<uint64_t>(elapsed)) : 0;
  if (due > retraces_ + most_retraces_at_once) {
    origin_ns_ =
        static_cast<int64_t>(now_ns) - static_cast<int64_t>(vpc::retrace_due_ns(retraces_ + 1));
    due = retraces_ + 1;
  }
  while (retraces_ < due) {
    vpc::retrace();
    ++retraces_;
    resume_sequence();  // the frame loop never ends: no key is ever pressed
  }
  return frame_ != before;
}

uint64_t Broadcast::next_due_ns() const {
  const int64_t due = origin_ns_ + static_cast<int64_t>(vpc::retrace_due_ns(retraces_ + 1));
  return due > 0 ? static_cast<uint64_t>(due) : 0;
}

}  // namespace callers
