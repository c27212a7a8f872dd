// For the DOSBox test of a board's program with the biggest tune it is meant to carry: writes a
// content file and beside it a busy tune just under 32 KiB (one line more would pass it), made by
// the tests' tune writer. Every line has a note with its instrument on all nine channels, at
// speed 1 (a line a tick), with effects that write every tick: the player's heaviest work on the
// chip, tick after tick.
//
// Usage: korvel_dos_big_tune DIR [SPEED]    (writes DIR/intro.toml and DIR/big.rad; SPEED, ticks
//                                           a line, 1 unless given, for bench/dos)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/music/rad_writer.h"

namespace {

constexpr size_t most_bytes = 32768;

// Whole patterns, the last one with only its first lines.
rad_test::Song busy_song(int patterns, int last_lines, uint8_t speed) {
  rad_test::Song song;
  song.speed = speed;
  for (uint8_t i = 1; i <= 9; ++i) song.instruments.push_back({i, rad_test::test_instrument(i)});
  // Portamento up and down, a volume slide, a tone slide: each writes the chip on every tick.
  const uint8_t effects[4][2] = {{0x01, 0x03}, {0x02, 0x02}, {0x0A, 0x05}, {0x03, 0x10}};
  for (int p = 0; p < patterns; ++p) {
    std::vector<rad_test::Note> notes;
    const int lines = p == patterns - 1 ? last_lines : 64;
    for (uint8_t line = 0; line < lines; ++line) {
      for (uint8_t channel = 0; channel < 9; ++channel) {
        const int k = p * 64 * 9 + line * 9 + channel;
        const uint8_t* effect = effects[k % 4];
        notes.push_back({line, channel, uint8_t(1 + k % 12), uint8_t(2 + (k / 12) % 5),
                         uint8_t(1 + (k + line) % 9), effect[0], effect[1]});
      }
    }
    song.patterns.push_back(notes);
    song.orders.push_back(uint8_t(p));
  }
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  const int speed = argc == 3 ? std::atoi(argv[2]) : 1;
  if (argc < 2 || argc > 3 || speed < 1 || speed > 255) {
    std::fprintf(stderr, "usage: korvel_dos_big_tune DIR [SPEED]\n");
    return 1;
  }
  // As many lines as fit in 32 KiB.
  std::vector<uint8_t> tune;
  for (int line = 64; line < 32 * 64; ++line) {
    std::vector<uint8_t> more =
        rad_test::write_rad(busy_song(line / 64 + 1, line % 64 + 1, uint8_t(speed)));
    if (more.size() > most_bytes) break;
    tune = std::move(more);
  }
  const std::string dir = argv[1];
  std::ofstream rad(dir + "/big.rad", std::ios::binary);
  rad.write(reinterpret_cast<const char*>(tune.data()), std::streamsize(tune.size()));
  std::ofstream toml(dir + "/intro.toml");
  toml << "# The faithful intro's content with a busy tune of " << tune.size() << " bytes.\n"
       << "name = \"BIGTUNE\"\nmusic = \"big.rad\"\n";
  if (!rad.flush() || !toml.flush()) {
    std::fprintf(stderr, "korvel_dos_big_tune: cannot write into %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", tune.size());
  return 0;
}
