// How fast the intro runs on the virtual PC: one steady-state frame of core work, and whole
// headless runs with and without writing PNGs.
//
// Instruction counts, which unlike seconds repeat from run to run, come from callgrind over two
// run lengths, so that start-up and exit cancel out:
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null build/default/korvel-intro
//     --headless --frames 11000   (and --frames 1000; per frame = difference / 10000)

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/platform/platform.h"
#include "core/scroller/scroller.h"
#include "core/starfield/starfield.h"
#include "hosts/headless/run.h"
#include "support/png.h"

namespace {

// The frame loop's work between two retraces, once the stars have settled in. The intro's state
// carries on from one benchmark iteration to the next, as it does in the real loop.
void SteadyStateFrame(benchmark::State& state) {
  vpc::power_on();
  set_graphics_mode();
  for (int warm_up = 0; warm_up < 300; ++warm_up) {
    scroll_step();
    spawn_stars();
    move_stars();
  }
  for (auto _ : state) {
    scroll_step();
    spawn_stars();
    move_stars();
    benchmark::ClobberMemory();
  }
  state.counters["live_stars"] = star_count;
}
BENCHMARK(SteadyStateFrame);

// Whole runs reuse the process, so later runs start from where the last one left the scroller
// and the stars: the same amount of work per frame, other pictures.
void HeadlessRun(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(headless::run({frames, {}}));
  state.SetItemsProcessed(state.iterations() * (frames + 64));
}
BENCHMARK(HeadlessRun)->Arg(2000)->Unit(benchmark::kMillisecond);

void HeadlessRunWithDump(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  std::filesystem::path directory = std::filesystem::temp_directory_path() / "korvel-bench-dump";
  std::filesystem::create_directories(directory);
  std::string error;
  for (auto _ : state) {
    headless::Observers observers;
    observers.picture = [&](vpc::Moment, uint32_t number) {
      support::write_frame_png(directory / (std::to_string(number) + ".png"),
                               vpc::machine.graphics_memory, vpc::machine.dac, error);
    };
    headless::run({frames, {}}, observers);
  }
  std::filesystem::remove_all(directory);
  state.SetItemsProcessed(state.iterations() * (frames + 64));
}
BENCHMARK(HeadlessRunWithDump)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
