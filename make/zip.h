#pragma once

// NAME.ZIP, what a sysop uploads: a ZIP archive whose entries are stored as they are, never
// deflated, so that any unzip back to PKUNZIP 1.x takes it, and so that the command line and the
// builder page, which has no zlib, write the same bytes. Each entry carries a DOS date and time,
// the only kind a ZIP's headers have.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace make {

// A moment as DOS keeps it for a file: time is hours << 11 | minutes << 5 | seconds / 2, date is
// (year - 1980) << 9 | month << 5 | day. The default is the first moment DOS has, 1980-01-01.
struct DosTime {
  uint16_t time = 0;
  uint16_t date = 1 << 5 | 1;
  friend bool operator==(const DosTime&, const DosTime&) = default;
};

// The moment seconds after 1970-01-01 00:00:00 as a clock in the zone to show reads it (UTC for
// SOURCE_DATE_EPOCH, the local clock for now): seconds are rounded down to an even number, and a
// moment outside 1980 to 2107, which DOS cannot hold, becomes the nearest it can.
DosTime dos_time(int64_t seconds);

// ZIP's CRC-32 (that of PKZIP, zlib and PNG).
uint32_t crc32(std::string_view bytes);

struct ZipEntry {
  std::string_view name;  // an 8.3 name, as DOS shows it
  std::string_view bytes;
};

// The archive of the entries, in their order, each stamped with when. Each entry and the whole
// stay far below ZIP's 4 GB and 65,535 entries: a board's files are kilobytes.
std::string stored_zip(const std::vector<ZipEntry>& entries, DosTime when);

}  // namespace make
