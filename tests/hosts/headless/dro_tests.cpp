// --dump's opl.dro: the DOSBox raw OPL capture of a board's tune, as the writer lays it out and as
// tests/helpers/dro.py (which also reads DOSBox's own captures) and Debian's libadplug read it
// back after a whole run.

#include <adplug/adplug.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "hosts/headless/dro.h"
#include "hosts/headless/dump.h"
#include "hosts/headless/run.h"
#include "make/load_content.h"
#include "tests/helpers/isolated.h"

namespace {

using headless::OplWrite;
namespace fs = std::filesystem;

const std::string source_dir = KORVEL_SOURCE_DIR;

uint32_t u32(const std::vector<uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// The pairs after the codemap.
std::vector<std::pair<uint8_t, uint8_t>> pairs_of(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<uint8_t, uint8_t>> pairs;
  for (std::size_t at = headless::dro::header_bytes + bytes[25]; at + 1 < bytes.size(); at += 2)
    pairs.push_back({bytes[at], bytes[at + 1]});
  return pairs;
}

// The sample at which millisecond ms begins.
uint64_t sample_at_ms(uint64_t ms) {
  return (ms * 49716 + 999) / 1000;
}

TEST(Dro, HeaderNamesAnOpl2CaptureOfVersionTwo) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(headless::dro_bytes({{0, 0x20, 1}, {0, 0xB0, 2}, {0, 0x20, 3}}, sample_at_ms(5),
                                  bytes, error))
      << error;
  ASSERT_EQ(bytes.size(), 26u + 2 + 4 * 2);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "DBRAWOPL");
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 2);  // major
  EXPECT_EQ(bytes[10] | bytes[11] << 8, 0);
  EXPECT_EQ(u32(bytes, 12), 4u) << "three writes and the final delay";
  EXPECT_EQ(u32(bytes, 16), 5u);
  EXPECT_EQ(bytes[20], 0) << "OPL2";
  EXPECT_EQ(bytes[21], 0) << "interleaved";
  EXPECT_EQ(bytes[22], 0) << "uncompressed";
  EXPECT_EQ(bytes[25], 2) << "two registers in the codemap";
  EXPECT_EQ(bytes[26], 0x20);
  EXPECT_EQ(bytes[27], 0xB0);
  const uint8_t short_delay = bytes[23], long_delay = bytes[24];
  EXPECT_NE(short_delay, long_delay);
  for (uint8_t code : {short_delay, long_delay}) EXPECT_TRUE(code >= 2 && code < 0x80) << +code;
  using P = std::pair<uint8_t, uint8_t>;
  EXPECT_EQ(pairs_of(bytes), (std::vector<P>{{0, 1}, {1, 2}, {0, 3}, {short_delay, 4}}));
}

// Each gap between two writes, in ms, as the pairs that wait it out: (code, value) with code 's'
// for the short delay (v + 1 ms) and 'l' for the long one ((v + 1) * 256 ms).
TEST(Dro, DelaysWaitOutEachGapInTheFewestPairs) {
  struct Case {
    uint64_t gap_ms;
    std::vector<std::pair<char, uint8_t>> delays;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{'s', 0}}},
      {255, {{'s', 254}}},
      {256, {{'l', 0}}},
      {257, {{'l', 0}, {'s', 0}}},
      {511, {{'l', 0}, {'s', 254}}},
      {512, {{'l', 1}}},
      {65535, {{'l', 254}, {'s', 254}}},
      {65536, {{'l', 255}}},
      {65536 + 65536 + 300, {{'l', 255}, {'l', 255}, {'l', 0}, {'s', 43}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("a gap of " + std::to_string(c.gap_ms) + " ms");
    // The first write a little into its millisecond: the gap is between the writes' ms.
    const uint64_t first = sample_at_ms(10) + 20, second = sample_at_ms(10 + c.gap_ms) + 3;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(headless::dro_bytes({{first, 0x20, 1}, {second, 0x20, 2}}, second, bytes, error));
    const uint8_t short_delay = bytes[23], long_delay = bytes[24];
    std::vector<std::pair<uint8_t, uint8_t>> expected = {{short_delay, 9}, {0, 1}};
    for (auto [kind, value] : c.delays)
      expected.push_back({kind == 's' ? short_delay : long_delay, value});
    expected.push_back({0, 2});
    EXPECT_EQ(pairs_of(bytes), expected);
    EXPECT_EQ(u32(bytes, 12), expected.size());
    EXPECT_EQ(u32(bytes, 16), 10 + c.gap_ms);
  }
}

// A tick at 50 Hz is 994.32 samples: a capture that rounded each gap would drift by a millisecond
// every few ticks. A day of ticks still lands each write in its own millisecond.
TEST(Dro, TimesDoNotDriftOverADayOfTicks) {
  std::vector<OplWrite> writes;
  const uint64_t ticks = 24 * 3600 * 50;
  for (uint64_t t = 0; t < ticks; t += 997) writes.push_back({t * 49716 / 50, 0xA0, uint8_t(t)});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(headless::dro_bytes(writes, writes.back().sample, bytes, error)) << error;
  const uint8_t short_delay = bytes[23], long_delay = bytes[24];
  uint64_t ms = 0;
  std::size_t next = 0;
  for (auto [code, value] : pairs_of(bytes)) {
    if (code == short_delay) {
      ms += value + 1;
    } else if (code == long_delay) {
      ms += (value + 1) * 256u;
    } else {
      ASSERT_LT(next, writes.size());
      ASSERT_EQ(ms, headless::millisecond_of_sample(writes[next].sample)) << "write " << next;
      ++next;
    }
  }
  EXPECT_EQ(next, writes.size());
  EXPECT_EQ(u32(bytes, 16), ms);
}

TEST(Dro, RefusesMoreRegistersThanAnOpl2CaptureCanName) {
  std::vector<OplWrite> writes;
  for (int reg = 0; reg < 126; ++reg) writes.push_back({0, uint8_t(reg), 0});
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(headless::dro_bytes(writes, 0, bytes, error)) << error;
  EXPECT_EQ(bytes[25], 126);
  EXPECT_EQ(bytes[23], 126);
  EXPECT_EQ(bytes[24], 127);
  writes.push_back({0, 200, 0});
  EXPECT_FALSE(headless::dro_bytes(writes, 0, bytes, error));
  EXPECT_NE(error.find("126 registers"), std::string::npos) << error;
}

TEST(Dro, AFileThatCannotBeWrittenLeavesNothing) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("dro-unwritable-" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::string error;
  EXPECT_FALSE(headless::write_dro((dir / "opl.dro").string(), {{0, 0x20, 1}}, 0, error));
  EXPECT_NE(error.find("opl.dro"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir));
  // Too many registers: refused before any file is made.
  fs::create_directories(dir);
  std::vector<OplWrite> writes;
  for (int reg = 0; reg < 200; ++reg) writes.push_back({0, uint8_t(reg), 0});
  EXPECT_FALSE(headless::write_dro((dir / "opl.dro").string(), writes, 0, error));
  EXPECT_NE(error.find("opl.dro"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// Whole runs of the fixture board with its tune, each in a fresh process.

constexpr uint32_t most_writes = 1 << 16;
struct Writes {
  uint32_t count;
  uint32_t retraces;
  OplWrite writes[most_writes];
};

bool use_fixture(const std::string& name) {
  static content::BuiltTables built;
  std::string error;
  if (!make::load_content_file(source_dir + "/tests/fixtures/music/" + name, built, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  intro_table = content::intro_table_of(built);
  intro_music = {reinterpret_cast<const uint8_t*>(built.music.data()),
                 static_cast<uint32_t>(built.music.size())};
  return true;
}

const headless::Script script = {150, {{40, 0x39}, {40, 0xB9}}};

struct Dumped {
  int code;
};

// Dumps the run into dir, the board's tune or (no name) the faithful intro.
int dump(const fs::path& dir, const char* fixture) {
  return in_fresh_process<Dumped>([&](Dumped& d) {
           if (fixture && !use_fixture(fixture)) _exit(1);
           d.code = headless::run_dump({script, dir.string()}, [](std::string_view) {});
         })
      ->code;
}

std::string python_rows(const fs::path& file) {
  const std::string command = std::string(KORVEL_PYTHON) + " " + source_dir +
                              "/tests/helpers/dro.py '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run " + command;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "failed: " + command + "\n" + out;
}

// Debian's libadplug plays .dro files too: an independent reader of the format. Its rows as the
// Python reader prints them, and the length it finds.
class RowsOpl : public Copl {
 public:
  void write(int reg, int value) override {
    char row[48];
    std::snprintf(row, sizeof row, "%llu %02x %02x\n", ms, reg + (currChip ? 0x100 : 0), value);
    rows += row;
  }
  void init() override {}
  unsigned long long ms = 0;
  std::string rows;
};

std::string adplug_rows(const fs::path& file, unsigned long& length_ms) {
  RowsOpl opl;
  std::unique_ptr<CPlayer> player(CAdPlug::factory(file.string(), &opl));
  if (!player) return "adplug refused " + file.string();
  length_ms = player->songlength();
  player.reset(CAdPlug::factory(file.string(), &opl));  // songlength() played it through
  opl.rows.clear();
  // Each update plays the writes up to a delay; the refresh rate it asks for then is that delay.
  for (int updates = 0; player->update() && updates < 1'000'000; ++updates) {
    opl.ms += static_cast<unsigned long long>(1000.0 / player->getrefresh() + 0.5);
  }
  return opl.rows;
}

TEST(DroDump, HoldsEveryWriteTheVirtualPcMadeAtItsMillisecond) {
  for (const char* fixture : {"intro.toml", "slow.toml"}) {
    SCOPED_TRACE(fixture);
    // What the machine wrote, seen from the run itself.
    auto seen = in_fresh_process<Writes>([&](Writes& w) {
      if (!use_fixture(fixture)) _exit(1);
      headless::Observers observers;
      observers.opl_write = [&](uint64_t sample, uint8_t reg, uint8_t value) {
        if (w.count < most_writes) w.writes[w.count] = {sample, reg, value};
        ++w.count;
      };
      headless::run(script, observers);
      w.retraces = vpc::machine.retraces;
    });
    ASSERT_LT(seen->count, most_writes);
    ASSERT_GT(seen->count, 100u) << "the tune played";

    const fs::path dir =
        fs::path(testing::TempDir()) / ("dro-dump-" + std::to_string(getpid()) + fixture);
    fs::remove_all(dir);
    ASSERT_EQ(dump(dir, fixture), 0);
    std::string expected;
    char row[32];
    for (uint32_t i = 0; i < seen->count; ++i) {
      const OplWrite& w = seen->writes[i];
      std::snprintf(row, sizeof row, "%llu %02x %02x\n",
                    static_cast<unsigned long long>(headless::millisecond_of_sample(w.sample)),
                    w.reg, w.value);
      expected += row;
    }
    EXPECT_EQ(python_rows(dir / "opl.dro"), expected);
    unsigned long adplug_length = 0;
    EXPECT_EQ(adplug_rows(dir / "opl.dro", adplug_length), expected);

    // Its length is the run's, to the last retrace, past the key-offs at Esc.
    std::ifstream in(dir / "opl.dro", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(u32(bytes, 16),
              headless::millisecond_of_sample(vpc::sample_of_retrace(seen->retraces)));
    EXPECT_EQ(adplug_length, u32(bytes, 16));
    EXPECT_TRUE(fs::exists(dir / "00001.png"));
    fs::remove_all(dir);
  }
}

TEST(DroDump, TheFaithfulIntroWritesNone) {
  const fs::path dir = fs::path(testing::TempDir()) / ("dro-faithful-" + std::to_string(getpid()));
  fs::remove_all(dir);
  ASSERT_EQ(dump(dir, nullptr), 0);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
  }
  EXPECT_EQ(files, script.esc_frame + 64u);
  fs::remove_all(dir);
}

}  // namespace
