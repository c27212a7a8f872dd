#pragma once

// The board's name in big slanted outline letters for the end screen: five rows of exactly 80
// characters, the capitals one row taller than the rest, the artist's tag in the foot of the s.
// Backslashes are doubled here, so the rows only line up once the strings are decoded.
inline constexpr const char end_logo[5][81] = {
    " ________                                   _______                             ",
    " \\   \\   \\  _____   ___ __   __  ____  __   \\   _  \\  _     ____                ",
    "  |   |/ / |  _  \\ |  _|\\ \\_/ / / __ \\|  |   | |_| / | |_  / __|                ",
    "  |   |\\ \\ | |_| | | |   \\   /  | ___/|  |   |  _  \\ |   \\ \\__ \\                ",
    "  |___| |_|(_____/ |_/    (_/   (____/|__/   |_____/ |___/(dZn!/                ",
};
