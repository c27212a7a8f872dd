// The RAD player's tick at the busiest line a tune can have: all nine channels with a note, an
// instrument (its operators added, so both levels follow the volume), each a different one from
// the line before, and a tone slide with a volume slide, at speed 1 so every tick plays such a
// line; the same with each channel keeping its instrument, or naming none after the first line;
// and a tick between lines, slides alone. The goal is at most 2,000 instructions a tick;
// instruction counts, which unlike seconds repeat from run to run, come from callgrind:
//   valgrind --tool=callgrind --callgrind-out-file=rad.out build/default/bench/korvel_rad_bench
//     --benchmark_filter=BusiestLine --benchmark_min_time=0.01
//   callgrind_annotate --tree=caller rad.out | grep '=> .*rad_tick'
// which gives the ticks' instructions, written to the chip included, and their number: "N =>
// ...rad_tick(RadPlayer&) (Tx)", N / T a tick.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/music/rad_player.h"
#include "core/music/rad_tune.h"
#include "tests/core/music/rad_writer.h"

namespace {

// A chip that only keeps what it is told, as a port write would.
struct Chip {
  uint8_t registers[256];
};

void write_register(void* context, uint8_t reg, uint8_t value) {
  static_cast<Chip*>(context)->registers[reg] = value;
}

// Which instrument channel c names on each line.
enum class Instruments {
  changing,    // another on each line
  same,        // 1 + c on every line
  first_line,  // 1 + c on the first line only, as a tracker's lines mostly are
};

uint8_t instrument(Instruments named, uint8_t line, uint8_t channel) {
  switch (named) {
    case Instruments::changing:
      return static_cast<uint8_t>(1 + (line + channel) % 9);
    case Instruments::same:
      return static_cast<uint8_t>(1 + channel);
    case Instruments::first_line:
      return line == 0 ? static_cast<uint8_t>(1 + channel) : 0;
  }
  return 0;
}

std::vector<uint8_t> busy_tune(uint8_t speed, Instruments named, uint8_t effect,
                               uint8_t parameter) {
  rad_test::Song song;
  song.speed = speed;
  for (uint8_t i = 1; i <= 9; ++i) {
    rad_test::Instrument instrument = rad_test::test_instrument(i);
    instrument[8] |= 1;  // operators added: both levels follow the volume
    song.instruments.push_back({i, instrument});
  }
  song.orders = {0};
  song.patterns.resize(1);
  for (uint8_t line = 0; line < 64; ++line) {
    for (uint8_t c = 0; c < 9; ++c) {
      song.patterns[0].push_back({line, c, static_cast<uint8_t>(1 + (line + c) % 12),
                                  static_cast<uint8_t>(1 + (line + c) % 6),
                                  instrument(named, line, c), effect, parameter});
    }
  }
  return rad_test::write_rad(song);
}

void run(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  RadTune tune;
  if (rad_read_tune(bytes.data(), static_cast<uint32_t>(bytes.size()), tune) != RadError::none) {
    state.SkipWithError("the tune was refused");
    return;
  }
  Chip chip{};
  RadPlayer player;
  rad_start(player, tune, write_register, &chip);
  for (auto _ : state) {
    rad_tick(player);
    benchmark::DoNotOptimize(chip.registers);
  }
}

void BusiestLine(benchmark::State& state) {
  run(state, busy_tune(1, Instruments::changing, 5, 55));
}
BENCHMARK(BusiestLine);

void BusyLineSameInstruments(benchmark::State& state) {
  run(state, busy_tune(1, Instruments::same, 5, 55));
}
BENCHMARK(BusyLineSameInstruments);

void BusyLineNotesAndEffects(benchmark::State& state) {
  run(state, busy_tune(1, Instruments::first_line, 5, 55));
}
BENCHMARK(BusyLineNotesAndEffects);

void SlidesBetweenLines(benchmark::State& state) {
  // Speed 31: nearly every tick is one between lines, sliding all nine channels.
  run(state, busy_tune(31, Instruments::changing, 5, 55));
}
BENCHMARK(SlidesBetweenLines);

}  // namespace

BENCHMARK_MAIN();
