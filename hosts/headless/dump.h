#pragma once

// `korvel-intro --headless`: the intro on the virtual PC, its end screen on standard output and,
// with --dump, every picture it shows in a directory of numbered PNGs and, for a board's tune,
// every write to the AdLib with its time as opl.dro (a DOSBox raw OPL capture).

#include <functional>
#include <string_view>

#include "hosts/headless/headless_options.h"

namespace headless {

// Runs the intro as the options say and returns the exit code: the intro's own; 2, nothing run,
// for a --dump directory that cannot be used or no console font for its end.png; 1 when writing
// a frame or opl.dro failed. What DOS prints, and an end screen written straight into text memory
// as text, goes to write_stdout, which keeps its own account of failed writes.
int run_dump(const HeadlessOptions& options,
             const std::function<void(std::string_view bytes)>& write_stdout);

}  // namespace headless
