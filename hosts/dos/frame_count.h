#pragma once

// The frame-counting build (FPS.COM): the same intro, which also counts the frames of its loop
// against the BIOS tick counter (18.2 a second) and prints the count after the end screen, so that
// the frame rate under an emulator can be read off in emulated time. In KORVEL.COM all of this
// compiles to nothing.

#if KORVEL_COUNT_FRAMES

// After each retrace the driver waits for.
void count_frame();
// When the loop has ended: the fade runs with interrupts disabled, so the ticks stop there.
void count_frames_until_key();
// Before the exit: "frames N ticks T", CR LF.
void report_frame_count();

#else

inline void count_frame() {}
inline void count_frames_until_key() {}
inline void report_frame_count() {}

#endif
