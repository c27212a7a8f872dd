#include "hosts/capture/end_screen.h"

namespace capture {

vpc::PictureView end_screen_picture(const vpc::Machine& pc, const support::ConsoleFont& font,
                                    uint32_t frame, uint8_t* text) {
  if (frame == 0 || support::cursor_shown(frame) != support::cursor_shown(frame - 1)) {
    support::draw_text_screen(pc, font, support::cursor_shown(frame), text,
                              support::blinking_shown(frame));
  }
  return {text_screen_width, text_screen_height, text, pc.dac};
}

}  // namespace capture
