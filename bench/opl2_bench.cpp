// How fast the AdLib's synthesis runs: one second of sound at the chip's 49,716 Hz with all nine
// channels playing, each a different voice with tremolo, vibrato and feedback, and the same with
// the rhythm mode's five drums in place of the last three. The aim is at most 5 ms of one core
// a second of sound.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "vpc/opl2.h"

namespace {

constexpr uint8_t operator_offset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Nine notes held (sustaining envelopes), all operators audible; with rhythm, the drums keyed too.
void play_nine(vpc::Opl2& chip, bool rhythm) {
  chip.reset();
  chip.write(0x01, 0x20);
  for (uint8_t c = 0; c < 9; ++c) {
    for (uint8_t k = 0; k < 2; ++k) {
      const uint8_t o = static_cast<uint8_t>(operator_offset[c] + 3 * k);
      chip.write(0x20 + o, static_cast<uint8_t>(0xE0 | (1 + c % 4 + k)));  // AM, VIB, sustaining
      chip.write(0x40 + o, static_cast<uint8_t>(k ? 0x40 : 0x10 + c));
      chip.write(0x60 + o, 0xF3);
      chip.write(0x80 + o, 0x24);
      chip.write(0xE0 + o, static_cast<uint8_t>((c + k) & 3));
    }
    chip.write(0xC0 + c, static_cast<uint8_t>((c & 1) | (c % 8) << 1));
    chip.write(0xA0 + c, static_cast<uint8_t>(0x57 + 23 * c));
    chip.write(0xB0 + c, static_cast<uint8_t>(0x21 | (2 + c % 5) << 2));
  }
  chip.write(0xBD, rhythm ? 0xFF : 0xC0);
}

void OneSecond(benchmark::State& state) {
  auto chip = std::make_unique<vpc::Opl2>();
  play_nine(*chip, state.range(0) != 0);
  std::vector<int16_t> samples(vpc::opl2_rate_hz);
  for (auto _ : state) {
    chip->generate(samples.data(), vpc::opl2_rate_hz);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * vpc::opl2_rate_hz);
}
BENCHMARK(OneSecond)->ArgName("rhythm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
