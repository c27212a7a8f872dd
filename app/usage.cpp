#include "app/usage.h"

#include <string>

#include "app/build_info.h"

namespace app {
namespace {

// The hosts this build was configured without, a line each, for --help to say so.
std::string missing_hosts() {
  std::string text;
  auto lacks = [&](const char* host) {
    text += std::string("This build has no ") + host + "; asking for it exits with code 2.\n";
  };
  if (!KORVEL_HAS_WINDOW) lacks("window (configured without SDL2)");
  if (!KORVEL_HAS_TERMINAL) lacks("--term (configured without it)");
  if (KORVEL_HAS_TERMINAL && !KORVEL_HAS_SOUND) lacks("--sound (configured without SDL2)");
  if (!KORVEL_HAS_CAPTURE) lacks("--record (configured without FFmpeg)");
  if (!KORVEL_HAS_CALLERS) lacks("door and serve (configured without libtelnet)");
  return text.empty() ? text : "\n" + text;
}

// --help: the forms of the command line, then what this build lacks, then the rest.
constexpr const char* usage_forms =
    R"(Usage: korvel-intro [--fullscreen] [--scale N] [--square-pixels] [--frames N] [--mute]
       korvel-intro --headless --frames N [--keys LIST] [--dump DIR]
       korvel-intro --term [--sound]
       korvel-intro --record FILE [--frames N] [--keys LIST] [--scale N]
       korvel-intro make FILE [--out DIR]
       korvel-intro make --init DIR
       korvel-intro door [--dropfile PATH] [--render MODE] [--frames N]
       korvel-intro serve [--listen ADDR:PORT] [--callers N] [--render MODE]
Each form also takes --intro FILE.
)";

constexpr const char* usage_details = R"(
The Korvel BBS intro, frame for frame as it ran under DOS on a VGA at 70.0863 Hz.

With no options it opens a window and runs until Esc, then fades out, shows the end
screen for a few seconds (any key closes it) and prints it on standard output as lines of
text (UTF-8, trailing blanks trimmed), as the terminal and --record do too. Alt+Enter
or F11 toggles fullscreen. Ctrl+F5 saves the picture on show in the current directory as
korvel-NNNN.png (as the VGA holds it: 320 x 200, the end screen 640 x 400) and
korvel-NNNN-4x3.png (1600 x 1200), NNNN the first number not yet taken, and says where.
Closing the window ends at once, still printing the end screen; so does a signal.

An option's value follows it as its next argument or after '=' (--frames=500). Each option
may be given once.

  --fullscreen   start in fullscreen
  --scale N      a window 320 x N pixels wide (1 to 10); by default the largest size that
                 fits the desktop comfortably. One larger than the desktop becomes the
                 largest that fits; the window is never smaller than at --scale 1
  --square-pixels
                 square pixels (16:10) instead of the 4:3 picture of a VGA monitor
  --mute         play no sound: the window plays a board's tune (--intro) on the
                 desktop's sound device, in step with the pictures, unless told not to;
                 without --mute, M mutes and unmutes it. With no tune (the Korvel BBS
                 intro's own) no sound device is opened. One that cannot be opened is
                 one line on standard error, and the intro runs silent
  --term         run in this terminal instead, in colour, until Esc; then the terminal is
                 as it was and the end screen is printed as text. The default when there is
                 no display (no DISPLAY or WAYLAND_DISPLAY) and standard output is a terminal.
                 24-bit colour if COLORTERM says truecolor or 24bit, else 256 colours. Ctrl+Z
                 suspends it (fg brings it back). Ctrl+C or a signal ends it at once, still
                 printing the end screen
  --sound        with --term: play a board's tune on this machine's sound device, as the
                 window does; the terminal is silent without it, since over SSH the sound
                 would play on the far machine
  --headless     run without a window on a virtual PC, as fast as the CPU allows; the end
                 screen goes to standard output for programs to read: one that is printed
                 (the intro's own, a board's text) as the exact bytes DOS printed (the
                 intro's 1,284: its 80-column rows back to back between two CR LFs), one
                 written into text memory (a board's ANSI art) as its rows, lines of UTF-8
                 text with trailing blanks trimmed
  --frames N     press Esc during frame N (1 to 2500000), in the window too: the intro runs
                 N frames, then takes one keystroke, fades to black over 64 frames, prints
                 the end screen on standard output and exits with code 0. With --headless
                 and --record no --keys item may come after the fade, frame N + 64
  --keys LIST    with --headless or --record: comma-separated FRAME:BYTE items: scan-code
                 byte BYTE (two hex digits, set 1; releases have 80h added) reaches the
                 keyboard during retrace FRAME, before that frame's Esc test, in list order;
                 frame 0 is before the intro starts. Example: 5:01,5:81 presses and releases
                 Esc inside frame 5, which the intro does not see. Make codes also become
                 keystrokes in the BIOS buffer (15 fit).
  --dump DIR     with --headless: write every picture as DIR/00001.png, 00002.png, ...:
                 each intro frame as it stands at its Esc test, then the 64 fade frames;
                 320 x 200 indexed PNGs with the 256-entry palette (at most 99935 frames).
                 DIR is created if needed and must hold no such frame files yet. With
                 --intro, an ANSI end screen is also written as DIR/end.png (640 x 400, as
                 the window draws it), and a board's tune as DIR/opl.dro: every write to
                 the AdLib at its millisecond, a DOSBox raw OPL capture (version 2).
                 Progress on standard error if it is a terminal
  --record FILE  run headless and write all it shows to FILE: the intro, the fade, then 3
                 seconds of the end screen. The extension chooses the format: .mkv lossless,
                 .mp4 and .webm to share, all at the VGA's exact 70.0863 frames a second and
                 shown 4:3; .gif every second picture, its palette exact; .png the last intro
                 frame. 320 x 200 pixels times --scale (1 to 10, default 2), GIF and PNG
                 320 x 240 times it; at --scale 1 the 640 x 400 end screen is averaged down,
                 the intro's frames stay exact. --frames defaults to one pass of the text,
                 4 frames a character: 936 for the faithful intro, with --intro the
                 board's. FILE appears only when complete and replaces an older FILE in one
                 step; an interrupted recording leaves nothing. Progress on standard error
                 if it is a terminal. A board's tune (music in its content file) plays in
                 the videos, in step, through the end screen: .mkv FLAC at the chip's own
                 49716 Hz, .mp4 AAC and .webm Opus at 48000 Hz; .wav records it alone,
                 16-bit mono at 49716 Hz (refused for an intro without one); .gif and .png
                 stay silent
  --intro FILE   show a board's own intro instead, in any of the forms above: its text,
                 colours, glyphs and end screen from the content file FILE (TOML; see
                 make --init). A file with a fault is refused with its line and column
  --help         show this text
  --version      show the version

Making a board's own intro (korvel-intro make --help says more):
  make FILE [--out DIR]
                 write NAME.COM (DOS), NAME.html (a page) and FILE_ID.DIZ from the
                 content file FILE, into DIR or the current directory
  make --init DIR
                 write the Korvel BBS intro's own content into DIR to start from

For a board's callers, in their own terminals (door --help and serve --help say more):
  door           the intro for one caller, run by the board as a door: the caller's
                 connection on standard input and output, or the socket a DOOR32.SYS
                 names (--dropfile); then the end screen, and back to the board
  serve          a telnet server showing the intro to everyone who calls, on
                 127.0.0.1:2323 by default (--listen :2323 for every address); try it with
                 telnet 127.0.0.1 2323

Environment:
  KORVEL_TEXT_FONT       the 8 x 16 PSF font the window and --record draw the end screen
                         in; by default Uni2-VGA16 from /usr/share/consolefonts (Debian's
                         console-setup-linux), with what it lacks from FullGreek-VGA16,
                         Lat15-VGA16 and default8x16
  KORVEL_WINDOW_PRESENT  surface or renderer: how the window shows its picture; by default
                         its own surface where the graphics driver draws in software
  KORVEL_WINDOW_STATS    1: the window reports its timing on standard error at the end

Exit codes:
  0    the intro ran to its end: Esc, --frames, or the window closed
  1    writing failed: standard output, a frame or a recording; or no window opened
       (no display, or DISPLAY names one that cannot be reached), or the display went
       away during the run (the end screen is still printed)
  2    bad usage: bad options, a host this build lacks, a --dump directory or --record
       FILE that cannot be used, --term without a terminal
  130, 143, 129, 131
       ended by SIGINT (Ctrl+C), SIGTERM, SIGHUP or SIGQUIT, in every host, the end
       screen still printed
)";

}  // namespace

std::string usage_text() {
  return usage_forms + missing_hosts() + usage_details;
}

std::string version_text() {
  return "korvel-intro " KORVEL_VERSION "\n";
}

}  // namespace app
