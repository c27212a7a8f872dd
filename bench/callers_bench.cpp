// How fast the pictures for callers are made: each is made once a frame for every caller who
// takes it (one sixel image; one reduction per size and rendering; one writing per grid a caller
// was last shown), so these bound how many frames a second the server can serve at all.
// The frames are the intro's own, consecutive ones while the text scrolls and the stars fly.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/callers/cell_reducer.h"
#include "hosts/callers/glyph_writer.h"
#include "hosts/callers/sixel.h"
#include "hosts/headless/run.h"
#include "hosts/terminal/scaler.h"
#include "vpc/picture.h"

namespace {

constexpr uint32_t first_frame = 1000, frame_count = 64;

// The intro runs once in this process, so its frames are taken once for every benchmark.
const std::vector<vpc::Picture>& frames() {
  static const std::vector<vpc::Picture> pictures = [] {
    std::vector<vpc::Picture> taken(frame_count);
    headless::Observers observers;
    observers.picture = [&](vpc::Moment, uint32_t number) {
      if (number >= first_frame && number < first_frame + frame_count) {
        vpc::take_picture(taken[number - first_frame]);
      }
    };
    headless::run({first_frame + frame_count, {}}, observers);
    return taken;
  }();
  return pictures;
}

void EncodeSixel(benchmark::State& state) {
  const auto& pictures = frames();
  std::string out;
  std::size_t bytes = 0, frame = 0;
  for (auto _ : state) {
    const vpc::Picture& p = pictures[frame++ % frame_count];
    out.clear();
    callers::encode_sixel(p.indices, p.dac, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK(EncodeSixel)->Unit(benchmark::kMicrosecond);

callers::Grid grid_for(int columns, int rows) {
  callers::Grid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.layout = terminal::fit(columns, rows);
  return grid;
}

// Reduces every frame in turn, in the terminal's size given by the arguments, to sixteen-colour
// cells or to 24-bit half blocks.
template <bool true_colour>
void Reduce(benchmark::State& state) {
  const auto& pictures = frames();
  callers::Grid grid = grid_for(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  callers::CellReducer reducer;
  reducer.resize(grid.layout);
  std::size_t frame = 0;
  for (auto _ : state) {
    const vpc::Picture& p = pictures[frame++ % frame_count];
    if (true_colour) {
      reducer.true_colour(p.indices, p.dac, grid.cells);
    } else {
      reducer.ansi(p.indices, p.dac, true, grid.cells);
    }
    benchmark::DoNotOptimize(grid.cells.data());
  }
}
BENCHMARK(Reduce<false>)
    ->Name("ReduceAnsi")
    ->Args({80, 25})
    ->Args({132, 50})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Reduce<true>)
    ->Name("ReduceTrueColour")
    ->Args({80, 25})
    ->Args({132, 50})
    ->Unit(benchmark::kMicrosecond);

// One frame's changes from the frame before, 80 x 25, in the given rendering: 0 ansi16 on code
// page 437 with iCE colours, 1 24-bit SGR on UTF-8, 2 CTerm's 24-bit colours. And the whole
// screen once, as a caller's first frame is.
void WriteChanges(benchmark::State& state) {
  const auto& pictures = frames();
  const auto form = static_cast<callers::ColourForm>(state.range(0));
  const bool whole = state.range(1) != 0;
  callers::Dialect dialect;
  dialect.colours = form;
  dialect.charset =
      form == callers::ColourForm::sgr_24bit ? callers::Charset::utf8 : callers::Charset::cp437;
  dialect.ice = true;
  std::vector<callers::Grid> grids(frame_count, grid_for(80, 25));
  callers::CellReducer reducer;
  reducer.resize(grids[0].layout);
  for (uint32_t i = 0; i < frame_count; ++i) {
    if (form == callers::ColourForm::ansi16) {
      reducer.ansi(pictures[i].indices, pictures[i].dac, dialect.ice, grids[i].cells);
    } else {
      reducer.true_colour(pictures[i].indices, pictures[i].dac, grids[i].cells);
    }
  }
  std::string out;
  std::size_t bytes = 0, frame = 0;
  for (auto _ : state) {
    const std::size_t i = frame++ % (frame_count - 1);
    const callers::Grid* shown = whole ? nullptr : &grids[i];
    const callers::Grid& next = grids[i + 1];
    out.clear();
    callers::write_changes(shown, next, dialect, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK(WriteChanges)
    ->ArgNames({"form", "whole"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
