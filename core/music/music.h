#pragma once

// A board's tune, played beside the intro on the AdLib: started once the intro's colours are
// loaded, ticked by the host's timer at the tune's own rate (50 or 18.2 a second, nothing to do
// with the retrace), and stopped, every channel keyed off, as soon as Esc ends the frame loop:
// the fade and the end screen hear only the notes dying away. No tune, no AdLib, or a tune the
// player refuses: silence, and nothing of the music touches the machine at all.
//
// The faithful intro has no music. A build without it (KORVEL_MUSIC 0, the faithful DOS
// program's) compiles start_music and stop_music to nothing, so that not one byte of that
// program changes.

#include <cstdint>

// Where a host points a board's tune: its bytes as the file has them, and how many.
struct IntroMusic {
  const uint8_t* tune;
  uint32_t size;  // 0: no music
};

extern IntroMusic intro_music;

#if KORVEL_MUSIC
void start_music();
void stop_music();
#else
inline void start_music() {}
inline void stop_music() {}
#endif
