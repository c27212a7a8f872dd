// NAME.ZIP's pieces against references that owe nothing to them: zlib's CRC-32 and the C
// library's calendar. The archive itself is read by unzip, zipinfo and Python's zipfile in
// tests/app/make_tests.sh.
#include "make/zip.h"

#include <gtest/gtest.h>
#include <time.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

TEST(Zip, Crc32IsZlibs) {
  EXPECT_EQ(make::crc32("123456789"), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
  EXPECT_EQ(make::crc32(""), 0u);
  std::mt19937 random(19);
  for (size_t size : {1u, 7u, 255u, 256u, 4097u, 70000u}) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random());
    EXPECT_EQ(make::crc32(bytes),
              ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())))
        << size << " bytes";
  }
}

make::DosTime from_fields(int year, int month, int day, int hour, int minute, int second) {
  return {uint16_t(hour << 11 | minute << 5 | second / 2),
          uint16_t((year - 1980) << 9 | month << 5 | day)};
}

// Every moment DOS can hold reads as the C library's calendar reads it in UTC, leap days and
// centuries included; outside that, the nearest DOS can hold.
TEST(Zip, DosTimeIsTheCalendarsWithinWhatDosHolds) {
  std::mt19937_64 random(19);
  std::vector<int64_t> moments = {
      315532800,   // 1980-01-01 00:00:00, the first
      951782400,   // 2000-02-29, a leap day of a century divisible by 400
      4107542400,  // 2100-03-01, the day after a 28th of February in a century with none
      4354819198,  // 2107-12-31 23:59:58, the last
      4354819199,  // an odd second, rounded down
  };
  for (int n = 0; n < 2000; ++n) moments.push_back(315532800 + int64_t(random() % 4039286399));
  for (const int64_t seconds : moments) {
    const time_t t = time_t(seconds);
    struct tm fields {};
    ASSERT_NE(gmtime_r(&t, &fields), nullptr);
    EXPECT_EQ(make::dos_time(seconds),
              from_fields(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                          fields.tm_min, fields.tm_sec))
        << seconds;
  }
  const make::DosTime first = from_fields(1980, 1, 1, 0, 0, 0);
  const make::DosTime last = from_fields(2107, 12, 31, 23, 59, 58);
  EXPECT_EQ(make::DosTime{}, first);
  for (const int64_t before : {int64_t{0}, int64_t{315532799}, INT64_MIN}) {
    EXPECT_EQ(make::dos_time(before), first) << before;
  }
  for (const int64_t after : {int64_t{4354819200}, INT64_MAX}) {
    EXPECT_EQ(make::dos_time(after), last) << after;
  }
}

}  // namespace
