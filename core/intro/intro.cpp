#include "core/intro/intro.h"

#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "core/palette/palette.h"
#include "core/platform/platform.h"
#include "core/scroller/scroller.h"
#include "core/starfield/starfield.h"

Sequence run_intro() {
  disable_interrupts();
  set_graphics_mode();
  const IntroTable& content = intro_table;
  load_palette_block(0, start_palette_entries, content.start_palette);
  read_palette();  // takes the copy of the colours just loaded and enables interrupts again
  start_music();   // a board's tune, if it has one, from here on its own timer

  // The scroller draws while the last picture is still on screen; the stars are drawn once the
  // retrace has begun. No frame is skipped: a slow machine runs the whole intro at half rate.
  do {
    scroll_step();
    co_await wait_retrace();
    spawn_stars();
    move_stars();
    // Only the controller's last byte is looked at: an Esc already released, or followed by
    // another key, goes unseen. Every keystroke meanwhile piles up in the BIOS buffer.
  } while (read_scan_code() != esc_make_code);

  stop_music();
  read_key();  // the oldest keystroke: the Esc, unless other keys came first
  co_await fade_out();
  set_text_mode();
  if (content.end_text) {
    print_text(content.end_text);
  } else {
    write_text_cells(content.end_cells);
  }
  exit_program(0);
}
