#pragma once

// What a PC keyboard sends for each key: SDL's scancodes (USB key positions) to scan-code set 1,
// the bytes the keyboard controller passes on in a PC. Positions, not letters: the key left of
// S sends 1Eh on any layout, as it did on a PC.

#include <SDL_scancode.h>

#include <cstdint>

namespace window {

struct KeyBytes {
  uint8_t count = 0;  // 0: a key a PC keyboard does not have
  uint8_t bytes[6] = {};
};

// Sent when the key goes down, and again for each repeat while it is held.
KeyBytes press_bytes(SDL_Scancode key);
// Sent when it comes up. Pause has none: a PC keyboard sends its whole sequence on the press.
KeyBytes release_bytes(SDL_Scancode key);

}  // namespace window
