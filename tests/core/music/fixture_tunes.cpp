// The tunes in tests/fixtures/music, which every host's tests play: made by the tests' own tune
// writer, so that no tune from elsewhere is needed. The files are committed so that the tests of
// other languages (the DOS run, the page) can read them; this test holds them to the writer.
// KORVEL_WRITE_FIXTURES=1 writes them again after a change here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/music/rad_writer.h"

namespace {

using rad_test::Instrument;
using rad_test::Note;
using rad_test::Song;

// Carrier and modulator of 20h, 40h, 60h, 80h, then C0h, then of E0h.
constexpr Instrument lead = {0x01, 0x02, 0x00, 0x1A, 0xF3, 0xF4, 0x45, 0x35, 0x0C, 0x00, 0x00};
constexpr Instrument bass = {0x01, 0x01, 0x00, 0x12, 0xF6, 0xF6, 0x76, 0x56, 0x0A, 0x00, 0x01};
constexpr Instrument pad = {0x22, 0x21, 0x05, 0x1E, 0x84, 0x72, 0x24, 0x13, 0x06, 0x01, 0x00};

// A tune of two patterns on three channels: a lead with a slide and a fade, a bass, chords.
Song faithful_board_tune(bool slow) {
  Song song;
  song.speed = slow ? 2 : 6;
  song.slow_timer = slow;
  if (slow) {
    song.has_description = true;
    song.description = "\x01Korvel BBS\x01\x04test tune, slow timer";
  }
  song.instruments = {{1, lead}, {2, bass}, {3, pad}};
  song.orders = {0, 1, 0, 1};
  // Notes 1 to 12 are C# to C.
  const uint8_t melody[16] = {8, 10, 12, 3, 12, 10, 8, 5, 8, 10, 12, 1, 3, 1, 12, 10};
  const uint8_t roots[4] = {8, 5, 1, 3};
  for (int p = 0; p < 2; ++p) {
    std::vector<Note> notes;
    for (uint8_t i = 0; i < 16; ++i) {
      const uint8_t line = uint8_t(i * 4);
      const uint8_t note = melody[(i + p * 8) % 16];
      notes.push_back({line, 0, note, uint8_t(note < 5 ? 5 : 4), 1, 0, 0});
      notes.push_back({uint8_t(line + 2), 0, 0, 0, 0, 0x0A, 0x03});  // the note fades
      if (i % 4 == 0) {
        const uint8_t root = roots[(i / 4 + p) % 4];
        notes.push_back({line, 1, root, 2, 2, 0, 0});
        notes.push_back({line, 2, root, 4, 3, 0x0C, 40});
        notes.push_back({uint8_t(line + 12), 1, root, 3, 2, 0, 0});
      }
    }
    notes.push_back({63, 0, 0, 0, 0, 0x02, 0x08});  // a slide down into the next pattern
    notes.push_back({63, 2, 15, 0, 0, 0, 0});       // the chord keyed off
    song.patterns.push_back(notes);
  }
  return song;
}

struct Fixture {
  const char* file;
  bool slow;
};

TEST(FixtureTunes, AreTheWritersOwn) {
  const bool write = std::getenv("KORVEL_WRITE_FIXTURES") != nullptr;
  for (Fixture f : {Fixture{"tune.rad", false}, Fixture{"slow.rad", true}}) {
    const std::string path = std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/music/" + f.file;
    const std::vector<uint8_t> made = rad_test::write_rad(faithful_board_tune(f.slow));
    if (write) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, made) << path << " is not what the writer makes of it";
  }
}

}  // namespace
