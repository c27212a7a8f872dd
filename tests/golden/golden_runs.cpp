#include "tests/golden/golden_runs.h"

#include <cinttypes>
#include <cstdio>

#include "tests/helpers/frame_hash.h"
#include "tests/helpers/isolated.h"

std::string golden_png_name(const GoldenRun& run, uint32_t picture) {
  return run.name + "-" + std::to_string(picture) + ".png";
}

const std::vector<GoldenRun>& golden_runs() {
  static const std::vector<GoldenRun> runs = {
      // The text's first pass and the start of the second, the stars settling in, the fade.
      {"plain",
       {2000, {}},
       {1, 2, 24, 25, 26, 41, 42, 100, 500, 936, 937, 938, 1872, 1873, 2000, 2001, 2002, 2032,
        2063, 2064}},
      // An Esc pressed and released inside one frame goes unseen; other keys change nothing.
      {"hidden-esc", {60, {{5, 0x01}, {5, 0x81}, {10, 0x1E}, {10, 0x9E}}}, {5, 6, 60, 61, 124}},
      // Esc held down before the start: one frame, then the fade.
      {"esc-held", {100, {{0, 0x01}}}, {1, 2, 33, 65}},
  };
  return runs;
}

std::unique_ptr<GoldenResult> compute_golden(const GoldenRun& run) {
  return in_fresh_process<GoldenResult>([&](GoldenResult& result) {
    headless::Observers observers;
    observers.picture = [&](vpc::Moment, uint32_t number) {
      for (std::size_t i = 0; i < run.pictures.size() && i < max_golden_pictures; ++i) {
        if (run.pictures[i] != number) continue;
        GoldenPicture& golden = result.pictures[i];
        golden.seen = true;
        vpc::take_picture(golden.picture);
        golden.hash = frame_hash(vpc::view_of(golden.picture));
      }
    };
    headless::run(run.script, observers);
  });
}

std::string manifest_lines(const GoldenRun& run, const GoldenResult& result) {
  std::string lines;
  for (std::size_t i = 0; i < run.pictures.size(); ++i) {
    char line[96];
    if (result.pictures[i].seen) {
      std::snprintf(line, sizeof line, "%s %u %016" PRIx64 "\n", run.name.c_str(), run.pictures[i],
                    result.pictures[i].hash);
    } else {
      std::snprintf(line, sizeof line, "%s %u missing\n", run.name.c_str(), run.pictures[i]);
    }
    lines += line;
  }
  return lines;
}
