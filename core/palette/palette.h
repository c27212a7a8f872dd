#pragma once

// The intro's colours: the 23 entries loaded at start-up, the copy of the whole palette taken right
// after, and the fade of that copy to black at the end.

#include <cstdint>

#include "core/platform/vga.h"
#include "core/runtime/sequence.h"

constexpr uint16_t start_palette_entries = 23;
constexpr uint16_t start_palette_bytes = start_palette_entries * 3;
// The stars' ramp of greys: the nearest star's in entry 6, dimmer ones in 7 to 20.
constexpr uint16_t brightest_star_entry = 6;
constexpr uint16_t star_ramp_greys = 15;
// The fade's length: one pass, and so one picture, a retrace after the Esc frame.
constexpr int fade_frames = 64;

// Entries 0 to 22, red, green, blue each, six bits per component.
extern const uint8_t start_palette[start_palette_bytes];

// All 256 entries as read back from the DAC at start-up; only fade_out changes it.
extern uint8_t palette_buffer[dac_components];

// Copies the DAC into palette_buffer, keeping the low six bits of each component. Runs with
// interrupts disabled and leaves them enabled, whatever they were before.
void read_palette();

// fade_frames passes, one per retrace: every component of palette_buffer that is not 0 drops by 1,
// then the whole buffer goes to the DAC. No component exceeds 63, so the palette is black after
// pass 63 and the last pass writes black once more. Interrupts are disabled throughout and enabled
// at the end.
[[nodiscard]] Sequence fade_out();
