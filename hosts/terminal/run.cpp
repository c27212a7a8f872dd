// The terminal host's run: each piece set up in turn, the intro paced, and the terminal put back
// before the end screen is printed. The pieces: tty.h the terminal, drawer.h the drawing thread,
// terminal_host.h the pacing loop's side, support/stop_signals.h the signals.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/intro/intro.h"
#include "core/intro/intro_table.h"
#include "hosts/terminal/drawer.h"
#include "hosts/terminal/end_text.h"
#include "hosts/terminal/term.h"
#include "hosts/terminal/terminal_host.h"
#include "hosts/terminal/tty.h"
#include "support/exit_code.h"
#include "support/message.h"
#include "support/pacing.h"
#include "support/stop_signals.h"
#include "support/text_screen.h"
#include "vpc/virtual_pc.h"
#if KORVEL_TERMINAL_SOUND
#include "support/sound_output.h"
#endif

namespace terminal {
namespace {

struct Context {
  Drawer* drawer = nullptr;
  bool drawing = true;
#if KORVEL_TERMINAL_SOUND
  support::SoundOutput* sound = nullptr;
#endif
};

#if KORVEL_TERMINAL_SOUND
void on_opl_write(void* context, uint64_t sample, uint8_t reg, uint8_t value) {
  support::SoundOutput::opl_write(static_cast<Context*>(context)->sound, sample, reg, value);
}
#endif

void on_moment(void* context, vpc::Moment) {
  auto* c = static_cast<Context*>(context);
  if (c->drawing) c->drawer->offer();
}

// What could not be set up, with errno's reason, and the exit code for it.
int failed(const char* what) {
  return support::fail(support::cannot(what, errno), support::exit_failed);
}

}  // namespace

bool usable() {
  return isatty(input_fd) && isatty(STDOUT_FILENO);
}

int run(const TermOptions& options) {
  if (!usable()) {
    return support::fail("the intro in a terminal needs one on standard input and output",
                         support::exit_bad_usage);
  }
  // Opened before the terminal is taken, so that a device that cannot be opened says so on a
  // line of its own. A build without sound refuses --sound before it comes here.
  support::Sound* sound = nullptr;
#if KORVEL_TERMINAL_SOUND
  support::SoundOutput sound_output;
  if (options.sound && sound_output.open()) sound = &sound_output;
#else
  (void)options;
#endif
  // Each of these is undone by its destructor on every way out, in the reverse order.
  support::StopSignals signals(support::StopSignals::Mode::job_control);
  if (!signals.ready()) return failed("make a pipe for signals");
  Output output;
  if (!output.open()) return failed("write to the terminal without blocking");
  Terminal terminal(output);
  if (!terminal.enter()) return failed("put the terminal into raw mode");
  const ColourMode colour_mode = colour_mode_for(std::getenv("COLORTERM"));
  Drawer drawer(colour_mode, output.fd());
  Context context;
  context.drawer = &drawer;
  vpc::Hooks hooks;
  hooks.context = &context;
  hooks.moment = &on_moment;
#if KORVEL_TERMINAL_SOUND
  if (sound) {
    context.sound = &sound_output;
    hooks.opl_write = &on_opl_write;
  }
#endif
  vpc::power_on(hooks);
  start_intro();
  if (!drawer.start()) return failed("make a pipe for drawing");

  TerminalHost host(output, terminal, drawer, signals, sound);
  bool running = resume_sequence();
  // One retrace at a time when behind: the drawing is on its own thread, so there is nothing to
  // batch for, and signals and keys are looked at between every two.
  support::Pacer pacer(host, 1);
  running = pacer.run(running);
  // The program ends with the fade: nothing of the tune outlasts it.
#if KORVEL_TERMINAL_SOUND
  sound_output.close();
#endif

  drawer.stop();
  if (drawer.was_cut_short()) terminal.drop_unwritten();
  terminal.restore();
  if (running) {
    // Stopped from outside: the intro still ends its own way, Esc and all, only unseen and
    // unpaced, so that the end screen comes out as always.
    context.drawing = false;
    support::finish_unseen();
  }
  // A board's end screen written into text memory has colours of its own to keep.
  const bool coloured = !intro_table.end_text && isatty(STDOUT_FILENO);
  write_within(output.fd(),
               coloured ? coloured_screen_text(vpc::machine, colour_mode)
                        : support::screen_as_text(vpc::machine),
               give_up_after);
  if (int signal_number = host.ending_signal()) return support::exit_signalled(signal_number);
  return vpc::machine.exit_code;
}

}  // namespace terminal
