// korvel-intro make at its largest: 8,000 characters of scroll text with shipped glyphs and
// glyphs of its own, and a full 25-row ANSI screen in colour. The time is everything but the
// writing of the three files: reading and checking the content file and its art, building the
// font, writing the content into the DOS program and the page, FILE_ID.DIZ.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/make_command.h"

namespace {

std::string largest_content(const std::filesystem::path& directory) {
  std::string art;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      art += "\x1b[" + std::to_string(30 + (row + column) % 8) + ";" +
             std::to_string(40 + column % 8) + "m" + char('A' + (row * 80 + column) % 26);
    }
  }
  std::ofstream(directory / "end.ans", std::ios::binary) << art;

  std::string text;
  const std::string words = "telnet bbs.example.org:23 - call now! (24h) @sysop #1 ";
  while (text.size() < 8000) text += words.substr(0, std::min(words.size(), 8000 - text.size()));
  std::ofstream(directory / "intro.toml")
      << "name = \"BENCH\"\nscroll_text = \"" << text << "\"\nend_screen = \"end.ans\"\n"
      << "[colours]\nface = [63, 40, 0]\nstars = [20, 63, 20]\n[glyphs]\n"
      << "\"~\" = [\"........\", \"..##.#..\", \".#.##...\", \"........\", \"........\", "
         "\"........\", \"........\", \"........\", \"........\"]\n";
  return (directory / "intro.toml").string();
}

void BM_MakeLargestContent(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string file = largest_content(pattern);
  std::vector<make::MadeFile> files;
  std::string error;
  for (auto _ : state) {
    if (!app::make_files(file, make::DosTime{}, files, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(files.data());
  }
  size_t bytes = 0;
  for (const make::MadeFile& made : files) bytes += made.bytes.size();
  state.counters["bytes_made"] = double(bytes);
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_MakeLargestContent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
