#pragma once

// A board's own KORVEL.COM, made without a compiler: the program this build linked (hosts/dos
// writes it out as its template, hosts/dos/com_template_data.h), with the board's content block
// in place of the faithful intro's. A board with a tune gets the program with the music player
// (MUSIC.COM's template) and its tune after the block; one without, KORVEL.COM's.

#include <cstdint>
#include <string>
#include <vector>

#include "content/built_tables.h"

namespace make {

// The program for built into com. False with one line in error, and com untouched, when the
// content (and tune) is too big for the part of the segment below the program's .bss and stack.
bool write_dos_program(const content::BuiltTables& built, std::vector<uint8_t>& com,
                       std::string& error);

}  // namespace make
