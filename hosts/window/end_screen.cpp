#include "hosts/window/end_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/message.h"
#include "support/text_screen.h"
#include "vpc/retrace_clock.h"

namespace window {

void show_end_screen(Screen& screen, Input& input, Clock::time_point start) {
  support::ConsoleFont font;
  std::string error;
  if (!support::load_any_console_font(font, error)) {
    support::say("the end screen is on standard output only: " + error);
    return;
  }
  std::vector<uint8_t> indices(support::pixels_wide * support::pixels_high);
  const vpc::PictureView picture{support::pixels_wide, support::pixels_high, indices.data(),
                                 vpc::machine.dac};
  Clock::time_point until = Clock::now() + end_screen_time;
  input.fresh_key = false;
  int drawn = -1;  // the cursor's and the blinking characters' state on show
  while (!input.quit && !input.fresh_key) {
    Clock::time_point now = Clock::now();
    if (now >= until) break;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    uint64_t retraces = vpc::retrace_due_by(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)));
    const bool cursor = support::cursor_shown(retraces);
    const bool blinking = support::blinking_shown(retraces);
    const int state = cursor | blinking << 1;
    if (state != drawn || input.redraw) {
      if (state != drawn) {
        support::draw_text_screen(vpc::machine, font, cursor, indices.data(), blinking);
      }
      screen.show(picture, input.redraw);
      drawn = state;
      input.redraw = false;
    }
    uint64_t next = support::next_cursor_change(retraces);
    Clock::time_point toggle = start + std::chrono::nanoseconds(vpc::retrace_due_ns(next));
    input.wait_until(std::min(toggle, until));
    input.drain();
  }
}

}  // namespace window
