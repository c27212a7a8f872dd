#include "hosts/callers/session.h"

#include <algorithm>
#include <cstring>

#include "hosts/callers/broadcast.h"
#include "hosts/callers/end_screen.h"
#include "vpc/retrace_clock.h"

namespace callers {
namespace {

constexpr uint64_t ns_per_ms = 1'000'000;

// What every call asks first: the cursor hidden, the terminal's device attributes, and its size
// by where the cursor ends up when sent as far right and down as it goes (the answers come back
// in this order, so the attributes' answer says the size's has come if it ever will).
constexpr const char* queries = "\x1B[?25l\x1B[999;999H\x1B[6n\x1B[c";

}  // namespace

Session::Session(const SessionSetup& setup, const ExitRehearsal& rehearsal, FrameCache& cache,
                 uint64_t now_ns)
    : setup_{setup}, rehearsal_{rehearsal}, cache_{cache}, phase_at_ns_{now_ns} {
  report_ = setup.known;
  std::string out;
  if (setup.telnet) {
    telnet_.emplace();
    telnet_->start(out);
  }
  if (telnet_) {
    telnet_->send(queries, out);
  } else {
    out += queries;
  }
  queue_as_is(std::make_shared<const std::string>(std::move(out)));
}

void Session::queue(std::shared_ptr<const std::string> bytes) {
  if (!bytes || bytes->empty()) return;
  if (telnet_ && (std::memchr(bytes->data(), 0xFF, bytes->size()) ||
                  std::memchr(bytes->data(), '\r', bytes->size()))) {
    // 0xFF is telnet's escape, and a CR may need a NUL after it: in a copy of this caller's own.
    std::string escaped;
    telnet_->send(*bytes, escaped);
    bytes = std::make_shared<const std::string>(std::move(escaped));
  }
  queue_as_is(std::move(bytes));
}

void Session::queue_as_is(std::shared_ptr<const std::string> bytes) {
  if (bytes && !bytes->empty()) queue_.push_back({std::move(bytes), 0});
}

const char* Session::output_data() const {
  const Chunk& chunk = queue_.front();
  return chunk.bytes->data() + chunk.offset;
}

std::size_t Session::output_size() const {
  const Chunk& chunk = queue_.front();
  return chunk.bytes->size() - chunk.offset;
}

void Session::sent(std::size_t count) {
  bytes_sent_ += count;
  Chunk& chunk = queue_.front();
  chunk.offset += count;
  if (chunk.offset >= chunk.bytes->size()) queue_.pop_front();
}

void Session::receive(const uint8_t* bytes, std::size_t count, uint64_t now_ns) {
  const uint64_t now_ms = now_ns / ns_per_ms;
  std::string_view data(reinterpret_cast<const char*>(bytes), count);
  TelnetEvents told;
  if (telnet_) {
    std::string answers;
    telnet_->receive(bytes, count, told, answers);
    queue_as_is(std::make_shared<const std::string>(std::move(answers)));
    if (told.terminal_type_changed) report_.terminal_type = telnet_->terminal_type();
    if (told.size_changed && telnet_->columns() > 0) resized(telnet_->columns(), telnet_->rows());
    if (told.refused_size) size_answered_ = true;
    if (told.refused_terminal_type) type_refused_ = true;
    data = told.data;
  }
  for (char byte : data) input_.feed(static_cast<uint8_t>(byte), now_ms, events_);
  handle_events();
}

void Session::handle_events() {
  for (const CallerEvent& event : events_) {
    switch (event.kind) {
      case CallerEvent::esc:
        esc_pressed_ = true;
        key_pressed_ = true;
        break;
      case CallerEvent::key:
        key_pressed_ = true;
        break;
      case CallerEvent::device_attributes:
        report_.answered_attributes = true;
        report_.sixel = report_.sixel || event.sixel;
        break;
      case CallerEvent::cterm_attributes:
        report_.answered_attributes = true;
        report_.cterm = true;
        break;
      case CallerEvent::cursor_position:
        // NAWS, where it came, is the size the caller's client says; the cursor's answer stands in
        // where it did not.
        if (!telnet_ || telnet_->columns() == 0) resized(event.column, event.row);
        size_answered_ = true;
        break;
    }
  }
  events_.clear();
}

void Session::resized(int columns, int rows) {
  report_.columns = std::clamp(columns, min_columns, max_columns);
  report_.rows = std::clamp(rows, min_rows, max_rows);
  size_answered_ = true;
  // The next frame is drawn whole at the new size; before the intro the profile is yet to come.
  if (phase_ != Phase::greeting) {
    profile_.columns = report_.columns;
    profile_.rows = report_.rows;
  }
}

uint64_t Session::deadline_ns() const {
  uint64_t deadline = 0;
  auto sooner = [&](uint64_t at) {
    if (at && (!deadline || at < deadline)) deadline = at;
  };
  if (uint64_t esc_ms = input_.deadline_ms()) sooner(esc_ms * ns_per_ms);
  switch (phase_) {
    case Phase::greeting:
      sooner(phase_at_ns_ + greeting_ms * ns_per_ms);
      break;
    case Phase::fading:
      // The next pass of the fade, one a retrace from the Esc, once the line has taken the last.
      if (queue_.empty())
        sooner(phase_at_ns_ + vpc::retrace_due_ns(static_cast<uint64_t>(fade_pass_shown()) + 1));
      break;
    case Phase::end_screen:
      sooner(phase_at_ns_ + end_screen_ms * ns_per_ms);
      break;
    default:
      break;
  }
  return deadline;
}

void Session::step(const Broadcast& broadcast, uint64_t now_ns, bool line_free) {
  input_.tick(now_ns / ns_per_ms, events_);
  handle_events();

  if (phase_ == Phase::greeting) {
    const bool type_settled = !telnet_ || !report_.terminal_type.empty() || type_refused_;
    const bool answered = report_.answered_attributes && size_answered_ && type_settled;
    if (answered || now_ns >= phase_at_ns_ + greeting_ms * ns_per_ms)
      begin_intro(broadcast, now_ns);
  }
  if (phase_ == Phase::intro && broadcast.picture()) {
    // The frame limit counts the broadcast's frames, whether or not the line took them all.
    const bool limit_reached = setup_.frames && broadcast.frame() >= first_frame_ + setup_.frames;
    // As on the PC, at least one frame shows before the fade, however early the Esc came.
    if ((esc_pressed_ || limit_reached) && frames_shown_ > 0) {
      begin_fade(broadcast, now_ns);
    } else if (line_free && queue_.empty() &&
               (!shown_ || shown_->frame.frame != broadcast.frame())) {
      const auto& picture = broadcast.picture();
      show({broadcast.frame(), 0}, [&]() -> const vpc::Picture& { return *picture; });
    }
  }
  if (phase_ == Phase::fading && line_free && queue_.empty()) {
    const uint64_t due = vpc::retrace_due_by(now_ns - phase_at_ns_);
    const int pass = static_cast<int>(std::min<uint64_t>(due, fade_frames));
    const int shown_pass = fade_pass_shown();
    if (shown_pass >= fade_frames) {
      begin_end_screen(now_ns);
    } else if (pass > shown_pass) {
      show({esc_frame_, pass}, [&]() -> const vpc::Picture& {
        if (!fade_picture_) {
          fade_picture_ = std::make_unique<vpc::Picture>();
          std::memcpy(fade_picture_->indices, esc_picture_->indices, sizeof esc_picture_->indices);
        }
        std::memcpy(fade_picture_->dac, rehearsal_.fade_dacs[pass - 1], vpc::dac_components);
        return *fade_picture_;
      });
    }
  }
  if (phase_ == Phase::end_screen &&
      (key_pressed_ || now_ns >= phase_at_ns_ + end_screen_ms * ns_per_ms)) {
    leave();
  }
}

int Session::fade_pass_shown() const {
  return shown_ && shown_->frame.frame == esc_frame_ ? shown_->frame.fade_pass : 0;
}

void Session::begin_intro(const Broadcast& broadcast, uint64_t now_ns) {
  profile_ = profile_for(setup_.rendering, report_);
  std::string setup;
  // CTerm's bright backgrounds instead of blinking.
  if (profile_.dialect.ice && profile_.dialect.charset == Charset::cp437) setup += "\x1B[?33h";
  queue(std::move(setup));
  phase_ = Phase::intro;
  phase_at_ns_ = now_ns;
  // Keys typed while the terminal was being asked do not end the intro; Esc does.
  key_pressed_ = false;
  first_frame_ = broadcast.frame();
}

void Session::show(const FrameKey& key, const std::function<const vpc::Picture&()>& picture) {
  std::shared_ptr<Encoded> next = cache_.encoded(encoding_key(profile_), key, picture);
  queue(cache_.between(shown_.get(), *next));
  shown_ = std::move(next);
  ++frames_shown_;
}

void Session::begin_fade(const Broadcast& broadcast, uint64_t now_ns) {
  phase_ = Phase::fading;
  phase_at_ns_ = now_ns;
  // The picture the caller's Esc came in stays while its colours fade.
  esc_frame_ = broadcast.frame();
  esc_picture_ = broadcast.picture();
}

void Session::begin_end_screen(uint64_t now_ns) {
  std::string bytes = end_screen_bytes(rehearsal_, profile_);
  queue(std::move(bytes));
  phase_ = Phase::end_screen;
  phase_at_ns_ = now_ns;
  key_pressed_ = false;
}

void Session::leave() {
  std::string bytes = terminal_restored;
  if (profile_.dialect.ice && profile_.dialect.charset == Charset::cp437) bytes += "\x1B[?33l";
  queue(std::move(bytes));
  phase_ = Phase::over;
}

void Session::end_now(uint64_t now_ns) {
  if (phase_ == Phase::over) return;
  if (phase_ == Phase::greeting) profile_ = profile_for(setup_.rendering, report_);
  if (phase_ != Phase::end_screen) begin_end_screen(now_ns);
  leave();
}

}  // namespace callers
