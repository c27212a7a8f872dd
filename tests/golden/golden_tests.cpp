// Whole runs compared picture for picture with the committed expectations in frames.txt. A
// mismatch names the first differing pixel or DAC component and writes the actual picture (and
// the expected one) as PNGs under the build folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/png.h"
#include "tests/golden/golden_runs.h"
#include "tests/helpers/png_read.h"

namespace {

// A file that can't be opened gives an empty map, which the test reports as a missing manifest.
// Fields are split at whitespace, so a run's name must not contain any.
std::map<std::string, std::string> read_manifest() {
  std::map<std::string, std::string> expected;  // "run picture" -> hash
  std::ifstream file(KORVEL_GOLDEN_MANIFEST);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string run, picture, hash;
    fields >> run >> picture >> hash;
    expected[run + " " + picture] = hash;
  }
  return expected;
}

// Pixels are compared before the palette, so a differing pixel is named even if the DAC differs
// too. Index 40160, for example, is reported as (160, 125). Both loops also stop at the size of
// what was read from the PNG, so a short one isn't read past its end.
std::string first_difference(const vpc::Picture& actual, const IndexedPng& expected) {
  for (uint32_t i = 0; i < 64000 && i < expected.indices.size(); ++i) {
    if (actual.indices[i] != expected.indices[i]) {
      return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") is " +
             std::to_string(actual.indices[i]) + ", expected " +
             std::to_string(expected.indices[i]);
    }
  }
  for (uint32_t entry = 0; entry < 256 && entry < expected.palette.size(); ++entry) {
    const png_color& e = expected.palette[entry];
    // The DAC holds six-bit components and the PNG eight-bit ones, so the actual values are
    // widened before comparing.
    const uint8_t* a = actual.dac + entry * 3;
    if (vpc::widen_six_bits(a[0]) != e.red || vpc::widen_six_bits(a[1]) != e.green ||
        vpc::widen_six_bits(a[2]) != e.blue) {
      return "DAC entry " + std::to_string(entry) + " differs";
    }
  }
  return "the hash differs but the kept PNG matches: the PNG is out of date";
}

}  // namespace

// GoldenRun is in the global namespace, and argument-dependent lookup finds this printer only
// there, so the unnamed namespace is closed around it.
void PrintTo(const GoldenRun& run, std::ostream* os) { *os << run.name; }

namespace {

class GoldenRunTest : public testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenRunTest, EveryKeptPictureMatches) {
  const GoldenRun& run = GetParam();
  std::map<std::string, std::string> manifest = read_manifest();
  ASSERT_FALSE(manifest.empty()) << "no manifest at " << KORVEL_GOLDEN_MANIFEST;
  std::unique_ptr<GoldenResult> result = compute_golden(run);
  std::string lines = manifest_lines(run, *result);

  // manifest_lines() writes one line per listed picture in the run's order, so line i read here
  // belongs to run.pictures[i] and result->pictures[i].
  std::istringstream actual_lines(lines);
  for (std::size_t i = 0; i < run.pictures.size(); ++i) {
    std::string name, picture, hash;
    actual_lines >> name >> picture >> hash;
    std::string key = name + " " + picture;
    ASSERT_TRUE(manifest.count(key)) << key << " is not in the manifest";
    // Hashes are compared as text, which works because both sides are written as 16 zero-padded
    // hex digits by the same function.
    if (manifest[key] == hash) continue;

    const GoldenPicture& actual = result->pictures[i];
    // A picture that was never seen has no pixels to compare or write, so the test stops here. A
    // plain mismatch below uses ADD_FAILURE instead and goes on to the run's remaining pictures.
    ASSERT_TRUE(actual.seen) << key << ": the run never showed this picture";
    std::filesystem::path golden_dir = std::filesystem::path(KORVEL_GOLDEN_MANIFEST).parent_path();
    std::string png_name = golden_png_name(run, run.pictures[i]);
    IndexedPng expected;
    std::string difference = read_indexed_png(golden_dir / png_name, expected)
                                 ? first_difference(actual.picture, expected)
                                 : "the expected PNG " + png_name + " is missing";

    std::filesystem::create_directories(KORVEL_ACTUAL_DIR);
    std::string actual_path = std::string(KORVEL_ACTUAL_DIR) + "/" + name + "-" + picture;
    std::string error;
    support::write_frame_png(actual_path + "-actual.png", actual.picture.indices,
                             actual.picture.dac, error);
    // Passing an error code keeps copy_file from throwing, so the failure below is still reported.
    // Files left by an earlier run are overwritten.
    std::error_code ignored;  // the expected PNG may be missing, which is said above
    std::filesystem::copy_file(golden_dir / png_name, actual_path + "-expected.png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
    ADD_FAILURE() << key << ": " << difference << "; see " << actual_path << "-actual.png";
  }
}

// golden_runs() builds its list on first call, so it is ready whenever the suite asks for it.
INSTANTIATE_TEST_SUITE_P(Runs, GoldenRunTest, testing::ValuesIn(golden_runs()),
                         [](const testing::TestParamInfo<GoldenRun>& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so
                           // "hidden-esc" becomes "hidden_esc" here; the manifest and PNG names
                           // keep the hyphen.
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
