#pragma once

// The whole program: start-up, the frame loop until Esc, the fade, the end screen, the exit.

#include "core/runtime/sequence.h"

// Never returns on a PC: the program ends inside it, in exit_program. A host that cannot end its
// process there sees the sequence end instead.
[[nodiscard]] Sequence run_intro();

// For hosts: start_sequence(run_intro()), then resume_sequence() after every retrace.
inline void start_intro() { start_sequence(run_intro()); }
