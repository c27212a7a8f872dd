#pragma once

// The runs whose pictures are kept as golden hashes in frames.txt, and the code that computes
// them; shared by the test and by the golden-frames command that writes the manifest.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/run.h"
#include "vpc/picture.h"

struct GoldenRun {
  std::string name;
  headless::Script script;
  std::vector<uint32_t> pictures;  // numbered as --dump numbers its files
};

const std::vector<GoldenRun>& golden_runs();

constexpr uint32_t max_golden_pictures = 32;

struct GoldenPicture {
  bool seen;
  uint64_t hash;
  vpc::Picture picture;
};

// What one run gives, computed in a fresh process: each listed picture in the run's order.
struct GoldenResult {
  GoldenPicture pictures[max_golden_pictures];
};

std::unique_ptr<GoldenResult> compute_golden(const GoldenRun& run);

// "name picture hash" lines, one per picture, hash as 16 hex digits.
std::string manifest_lines(const GoldenRun& run, const GoldenResult& result);

// The file, beside frames.txt, that keeps a picture for people to look at and for the test to
// find the first differing pixel in.
std::string golden_png_name(const GoldenRun& run, uint32_t picture);
