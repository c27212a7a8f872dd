#pragma once

// The exit codes of korvel-intro, every host and command alike, as --help and the manual page's
// EXIT STATUS list them.

namespace support {

// The intro ran to its end (Esc, by hand or by --frames, or the window closed); make wrote its
// files.
inline constexpr int exit_ran = 0;
// Something failed midway: standard output, a frame, a recording, make's files, or a window that
// could not be opened.
inline constexpr int exit_failed = 1;
// Bad usage, found before anything was run or written: bad options, a host this build lacks, a
// content file, --dump directory or --record file that cannot be used, --term without a terminal.
inline constexpr int exit_bad_usage = 2;

// Ended by a signal, reported as a shell reports a program the signal killed.
constexpr int exit_signalled(int signal_number) {
  return 128 + signal_number;
}

}  // namespace support
