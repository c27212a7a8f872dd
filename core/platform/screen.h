#pragma once

// The two screens the intro shows, as a VGA lays them out: mode 13h's pixels, one byte each, row
// after row from the top left; mode 03h's text cells, row after row likewise. The intro draws
// into the first and writes its end screen into the second; the hosts that model or show them
// take their sizes from here.

#include <cstdint>

constexpr uint16_t screen_width = 320;
constexpr uint16_t screen_height = 200;
constexpr uint16_t text_columns = 80;
constexpr uint16_t text_rows = 25;
