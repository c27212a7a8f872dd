#include "make/zip.h"

#include <array>

namespace make {
namespace {

constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

void put16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Days since 1970-01-01 as a date of the proleptic Gregorian calendar, counted in eras of 400
// years from 0000-03-01 so that the leap day ends each year.
void civil_from_days(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // from March
  day = int(day_of_year - (153 * month_index + 2) / 5 + 1);
  month = int(month_index < 10 ? month_index + 3 : month_index - 9);
  year = int(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

// What a ZIP's headers of this writer say beside the stamp and the sizes: version 1.0 is enough
// for a stored entry, and the archive is made as on MS-DOS, whose attributes (none) it carries.
constexpr uint16_t version_needed = 10;
constexpr uint16_t made_by_dos = 10;

}  // namespace

DosTime dos_time(int64_t seconds) {
  constexpr int64_t first = 315532800;      // 1980-01-01 00:00:00
  constexpr int64_t last = 4354819199 - 1;  // 2107-12-31 23:59:58
  if (seconds < first) seconds = first;
  if (seconds > last) seconds = last;
  int64_t days = seconds / 86400;
  const int64_t of_day = seconds % 86400;
  int year, month, day;
  civil_from_days(days, year, month, day);
  DosTime when;
  when.time = uint16_t(of_day / 3600 << 11 | of_day / 60 % 60 << 5 | of_day % 60 / 2);
  when.date = uint16_t((year - 1980) << 9 | month << 5 | day);
  return when;
}

uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) c = crc_table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string stored_zip(const std::vector<ZipEntry>& entries, DosTime when) {
  std::string out, directory;
  for (const ZipEntry& entry : entries) {
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = crc32(entry.bytes);
    const uint32_t size = uint32_t(entry.bytes.size());
    // What the local header and the central directory's entry share, from the version needed on.
    std::string common;
    put16(common, version_needed);
    put16(common, 0);  // flags: none, the sizes and CRC are known before the data
    put16(common, 0);  // method: stored
    put16(common, when.time);
    put16(common, when.date);
    put32(common, crc);
    put32(common, size);  // compressed, stored as it is
    put32(common, size);
    put16(common, uint32_t(entry.name.size()));
    put16(common, 0);  // no extra field

    put32(out, 0x04034B50);
    out += common;
    out += entry.name;
    out += entry.bytes;

    put32(directory, 0x02014B50);
    put16(directory, made_by_dos);
    directory += common;
    put16(directory, 0);  // no comment
    put16(directory, 0);  // on the first disk
    put16(directory, 0);  // internal attributes: the bytes as they are
    put32(directory, 0);  // DOS attributes: a plain file
    put32(directory, offset);
    directory += entry.name;
  }
  const uint32_t directory_offset = uint32_t(out.size());
  out += directory;
  put32(out, 0x06054B50);
  put16(out, 0);  // this disk
  put16(out, 0);  // the directory's disk
  put16(out, uint32_t(entries.size()));
  put16(out, uint32_t(entries.size()));
  put32(out, uint32_t(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);  // no comment
  return out;
}

}  // namespace make
