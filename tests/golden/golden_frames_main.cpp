// Writes the golden expectations for the current build into a directory: frames.txt, the
// manifest the golden test compares against, and a PNG of each picture. Rebaselining is a
// deliberate act by a person (see README.md beside the manifest); CI never does it.

#include <cstdio>
#include <fstream>
#include <string>

#include "support/png.h"
#include "tests/golden/golden_runs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden-frames DIRECTORY (normally tests/golden/expected)\n");
    return 2;
  }
  std::string directory = argv[1];
  std::string manifest =
      "# Golden pictures: run, picture number (as --dump numbers them), FNV-1a 64 of the\n"
      "# 64,000 indices followed by the 768 DAC components. Written by golden-frames.\n";
  for (const GoldenRun& run : golden_runs()) {
    std::unique_ptr<GoldenResult> result = compute_golden(run);
    manifest += manifest_lines(run, *result);
    for (std::size_t i = 0; i < run.pictures.size(); ++i) {
      const GoldenPicture& golden = result->pictures[i];
      if (!golden.seen) continue;
      std::string error;
      if (!support::write_frame_png(directory + "/" + golden_png_name(run, run.pictures[i]),
                                    golden.picture.indices, golden.picture.dac, error)) {
        std::fprintf(stderr, "golden-frames: %s\n", error.c_str());
        return 1;
      }
    }
  }
  std::ofstream(directory + "/frames.txt") << manifest;
  return 0;
}
