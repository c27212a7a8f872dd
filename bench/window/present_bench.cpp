// What one presented frame of the window costs, each way to the screen, at 640 x 480 and
// 1280 x 960: the intro's own frames shown one after the other, as the window shows them while
// the intro runs. Needs a display; under Xvfb (software drawing, no GPU):
//
//   xvfb-run -s '-screen 0 1600x1200x24' build/default/bench/korvel_window_bench
//
// Real time includes the X server's part of each present up to SDL's sync with it; CPU time is
// this process's, all its threads (llvmpipe draws on several). cpu_under_xvfb.py measures the
// program and the X server together over whole runs.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/intro/intro.h"
#include "hosts/window/screen.h"
#include "vpc/picture.h"
#include "vpc/virtual_pc.h"

namespace {

// The pictures of frames 201 to 600, once the stars have spread over the screen.
const std::vector<vpc::Picture>& intro_frames() {
  static const std::vector<vpc::Picture> frames = [] {
    std::vector<vpc::Picture> kept;
    kept.reserve(400);
    vpc::Hooks hooks;
    hooks.context = &kept;
    hooks.moment = [](void* context, vpc::Moment) {
      if (vpc::machine.retraces <= 200) return;
      auto& pictures = *static_cast<std::vector<vpc::Picture>*>(context);
      if (pictures.size() < 400) vpc::take_picture(pictures.emplace_back());
    };
    vpc::power_on(hooks);
    start_intro();
    bool running = resume_sequence();
    while (running && kept.size() < 400) {
      vpc::retrace();
      running = resume_sequence();
    }
    return kept;
  }();
  return frames;
}

void PresentFrame(benchmark::State& state, const char* present, uint32_t scale) {
  setenv("KORVEL_WINDOW_PRESENT", present, 1);
  const std::vector<vpc::Picture>& frames = intro_frames();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    window::Screen screen;
    window::WindowOptions options;
    options.scale = scale;
    std::string error;
    if (!screen.open(options, error)) {
      state.SkipWithError(error.c_str());
    } else if (std::string(screen.presenting_through()) != present) {
      state.SkipWithError("presents another way");
    } else {
      std::size_t next = 0;
      for (auto _ : state) {
        SDL_PumpEvents();
        screen.show(vpc::view_of(frames[next]));
        next = (next + 1) % frames.size();
      }
      state.SetItemsProcessed(state.iterations());
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK_CAPTURE(PresentFrame, surface_640x480, "surface", 2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PresentFrame, renderer_640x480, "renderer", 2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PresentFrame, surface_1280x960, "surface", 4)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(PresentFrame, renderer_1280x960, "renderer", 4)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
