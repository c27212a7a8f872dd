// What a host played through SDL's disk driver, held to the sound track's own samples.
//
//   sound_check CONTENT.toml RATE PLAYED.raw ESC MODE [MIN_COVERAGE [SPREAD_MS [LEAST_SPREAD_MS]]]
//
// The reference is the intro of CONTENT.toml on the virtual PC, its sound track resampled to
// RATE by the resampler the hosts use, Esc in frame ESC ("auto": found from where the played
// sound leaves the sound of an intro that is never ended). PLAYED.raw is mono 16-bit samples at
// RATE as the device took them: the queue's silence and the device's own between stretches of
// the track, stretches cut short where late samples were dropped. It passes when:
// - every stretch is, in pieces of at least 64 samples, exactly the reference's samples, each
//   piece later in the reference than the one before (nothing played twice or out of order),
//   and at most 1 % of the played non-zero samples are in no piece;
// - the pieces cover at least MIN_COVERAGE % (90 by default) of the reference from its first
//   sound to where the host stops: the last sound of the notes dying away (MODE window, which
//   plays them out during the end screen), or the fade's end less the queue (MODE terminal,
//   which ends with the fade);
// - picture and sound stay in step: where a piece lies in the file less where it lies in the
//   reference, which is the delay from the sound track to the device, varies by at most
//   SPREAD_MS (100 by default: the queue's bound, 85 ms, and the device's own 10 ms) and 2 % of
//   the time played, and by at least LEAST_SPREAD_MS (0 by default). The disk driver writes its
//   file on the wall clock only as well as its sleeps keep time (on a busy machine a little
//   slow, so that the host drops what its queue gains), and not while the process is stopped:
//   after a stop the picture runs the frames it missed at once, and their sound, dropped, leaves
//   the delay that much shorter, which LEAST_SPREAD_MS asks to see. A mute that came back late
//   by its second, or silence put in where none was due, shows as a second of spread.
// It also says how long the longest silence between two pieces lasted (a mute, a stop).
// It prints what it found, one line, and exits 0 when it passes, 1 when not, 2 on bad input.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "content/built_tables.h"
#include "core/intro/intro.h"
#include "core/intro/intro_table.h"
#include "core/music/music.h"
#include "core/palette/palette.h"
#include "core/platform/platform.h"
#include "core/runtime/sequence.h"
#include "make/load_content.h"
#include "support/resampler.h"
#include "vpc/sound_track.h"
#include "vpc/virtual_pc.h"

namespace {

using Samples = std::vector<int16_t>;

constexpr size_t seed_samples = 64;
constexpr int16_t loud = 16;
constexpr uint32_t never = 0;

struct Reference {
  const char* content;
  uint32_t rate;
  uint32_t esc;     // the frame of Esc, or never
  uint32_t frames;  // without Esc, how many frames to run
  double tail_s;    // after the intro's end, the notes dying away
};

struct Track {
  vpc::SoundTrack track;
  support::Resampler resampler;
  std::vector<uint8_t> out;
};

void on_opl_write(void* context, uint64_t sample, uint8_t reg, uint8_t value) {
  static_cast<Track*>(context)->track.write(sample, reg, value);
}

void on_samples(void* context, const int16_t* samples, uint32_t count) {
  auto& t = *static_cast<Track*>(context);
  t.resampler.push(samples, count, t.out);
}

// In a child: the intro's state starts from the program's data once a process.
void make_reference(const Reference& r, int fd) {
  static content::BuiltTables built;
  std::string error;
  if (!make::load_content_file(r.content, built, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(2);
  }
  intro_table = content::intro_table_of(built);
  intro_music = {reinterpret_cast<const uint8_t*>(built.music.data()),
                 static_cast<uint32_t>(built.music.size())};
  static Track t;
  if (!t.resampler.open(r.rate, support::SampleFormat::s16, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(2);
  }
  t.track.start(&on_samples, &t);
  vpc::Hooks hooks;
  hooks.context = &t;
  hooks.opl_write = &on_opl_write;
  vpc::power_on(hooks);
  start_intro();
  bool running = resume_sequence();
  while (running && (r.esc != never || vpc::machine.retraces < r.frames)) {
    vpc::retrace();
    if (vpc::machine.retraces == r.esc) vpc::keyboard_sends(esc_make_code);
    running = resume_sequence();
    t.track.run_to(vpc::sample_of_retrace(vpc::machine.retraces));
  }
  t.track.run_to(t.track.samples_made() + uint64_t(r.tail_s * vpc::opl_samples_per_second));
  t.resampler.finish(t.out);
  for (size_t at = 0; at < t.out.size();) {
    const ssize_t n = write(fd, t.out.data() + at, t.out.size() - at);
    if (n <= 0) _exit(1);
    at += size_t(n);
  }
}

Samples reference(const Reference& r) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    make_reference(r, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
  Samples samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

struct Match {
  size_t pieces = 0;
  size_t matched = 0;    // played samples in a piece
  size_t unmatched = 0;  // played non-zero samples in none
  size_t first_ref = SIZE_MAX;
  size_t ref_end = 0;            // just after the last piece, in the reference
  size_t broken_ref = SIZE_MAX;  // the reference's end of the piece before the first miss
  int64_t least_delay = INT64_MAX, most_delay = INT64_MIN;  // file position less reference's
  std::vector<std::pair<size_t, size_t>> covered;           // the pieces, in the reference
  size_t file_end = 0;     // just after the last piece, in the file
  size_t longest_gap = 0;  // in the file, between two pieces
};

Match match(const Samples& played, const Samples& ref) {
  Match m;
  size_t r = 0;
  size_t i = 0;
  while (i < played.size()) {
    if (played[i] == 0) {
      ++i;
      continue;
    }
    const auto seed_end =
        played.begin() + std::ptrdiff_t(std::min(i + seed_samples, played.size()));
    const auto found = std::search(
        ref.begin() + std::ptrdiff_t(r), ref.end(),
        std::boyer_moore_horspool_searcher(played.begin() + std::ptrdiff_t(i), seed_end));
    if (seed_end - played.begin() - std::ptrdiff_t(i) < std::ptrdiff_t(seed_samples) ||
        found == ref.end()) {
      if (m.broken_ref == SIZE_MAX) m.broken_ref = r;
      ++m.unmatched;
      ++i;
      continue;
    }
    size_t p = size_t(found - ref.begin());
    size_t k = 0;
    while (i + k < played.size() && p + k < ref.size() && played[i + k] == ref[p + k]) ++k;
    ++m.pieces;
    m.matched += k;
    m.first_ref = std::min(m.first_ref, p);
    m.covered.emplace_back(p, p + k);
    const int64_t delay = int64_t(i) - int64_t(p);
    m.least_delay = std::min(m.least_delay, delay);
    m.most_delay = std::max(m.most_delay, delay);
    if (m.pieces > 1) m.longest_gap = std::max(m.longest_gap, i - m.file_end);
    i += k;
    r = p + k;
    m.ref_end = r;
    m.file_end = i;
  }
  return m;
}

size_t covered_within(const Match& m, size_t from, size_t to) {
  size_t total = 0;
  for (auto [a, b] : m.covered) {
    a = std::max(a, from);
    b = std::min(b, to);
    if (b > a) total += b - a;
  }
  return total;
}

size_t first_loud(const Samples& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= loud || s[i] <= -loud) return i;
  }
  return s.size();
}

size_t last_loud(const Samples& s) {
  for (size_t i = s.size(); i > 0; --i) {
    if (s[i - 1] >= loud || s[i - 1] <= -loud) return i;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: sound_check CONTENT.toml RATE PLAYED.raw ESC|auto window|terminal "
                 "[MIN_COVERAGE]\n");
    return 2;
  }
  const char* content = argv[1];
  const auto rate = uint32_t(std::strtoul(argv[2], nullptr, 10));
  const std::string esc_text = argv[4];
  const std::string mode = argv[5];
  const double min_coverage = argc > 6 ? std::strtod(argv[6], nullptr) : 90.0;
  const double most_spread_ms = argc > 7 ? std::strtod(argv[7], nullptr) : 100.0;
  const double least_spread_ms = argc > 8 ? std::strtod(argv[8], nullptr) : 0.0;
  std::ifstream file(argv[3], std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  Samples played(bytes.size() / 2);
  for (size_t i = 0; i < played.size(); ++i) {
    played[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  if (played.empty() || rate == 0) {
    std::printf("FAIL: nothing was played\n");
    return 1;
  }
  const double samples_per_frame =
      double(rate) * vpc::clock_units_per_retrace / vpc::clock_units_per_second;
  const double tail_s = mode == "window" ? 6.0 : 0.0;

  uint32_t esc = 0;
  Samples ref;
  Match m;
  if (esc_text == "auto") {
    // The intro never ended, as long as what was played: where the played sound leaves it, the
    // fade began, Esc a frame or two before.
    const auto frames = uint32_t(double(played.size()) / samples_per_frame) + 140;
    const Match endless = match(played, reference({content, rate, never, frames, 0}));
    if (endless.broken_ref == SIZE_MAX) {
      std::printf("FAIL: the played sound never leaves that of an intro without Esc\n");
      return 1;
    }
    const auto near = int64_t(double(endless.broken_ref) / samples_per_frame);
    for (int64_t e = std::max<int64_t>(1, near - 3); e <= near + 2 && !esc; ++e) {
      Samples candidate = reference({content, rate, uint32_t(e), 0, tail_s});
      Match found = match(played, candidate);
      if (found.unmatched * 100 <= found.matched) {
        esc = uint32_t(e);
        ref = std::move(candidate);
        m = std::move(found);
      }
    }
    if (!esc) {
      std::printf("FAIL: no Esc near frame %lld gives the played sound\n", (long long)near);
      return 1;
    }
  } else {
    esc = uint32_t(std::strtoul(esc_text.c_str(), nullptr, 10));
    ref = reference({content, rate, esc, 0, tail_s});
    m = match(played, ref);
  }

  const size_t start = first_loud(ref);
  // Where the host stops making sound: the notes' end, or the fade's less the queue it cuts.
  const size_t fade_end = size_t(double(esc + fade_frames) * samples_per_frame);
  const size_t stop = mode == "window" ? last_loud(ref) : fade_end - size_t(8 * samples_per_frame);
  const size_t covered = covered_within(m, start, stop);
  const double coverage = stop > start ? 100.0 * double(covered) / double(stop - start) : 0;
  size_t non_zero = 0;
  for (int16_t s : played) non_zero += s != 0;
  if (m.pieces == 0) m.least_delay = m.most_delay = 0;
  const double delay_spread_ms =
      m.pieces ? double(m.most_delay - m.least_delay) * 1000.0 / rate : 0;
  std::printf(
      "Esc in frame %u: %zu pieces, %zu samples matched, %zu not (of %zu), %.1f %% of the "
      "reference covered, the delay from track to device within %.1f ms (%.1f to %.1f), the "
      "longest silence between pieces %.0f ms\n",
      esc, m.pieces, m.matched, m.unmatched, non_zero, coverage, delay_spread_ms,
      double(m.least_delay) * 1000.0 / rate, double(m.most_delay) * 1000.0 / rate,
      double(m.longest_gap) * 1000.0 / rate);
  bool ok = true;
  auto fail = [&](const char* why) {
    std::printf("FAIL: %s\n", why);
    ok = false;
  };
  if (m.pieces == 0) fail("none of the played sound is the sound track's");
  if (m.unmatched * 100 > non_zero) fail("more than 1 % of the played samples are not the track's");
  if (coverage < min_coverage) fail("too little of the sound track was played");
  const double driver_slack_ms = 0.02 * double(played.size()) * 1000.0 / rate;
  if (delay_spread_ms > most_spread_ms + driver_slack_ms) {
    fail("the sound drifted out of step with the picture");
  }
  if (delay_spread_ms < least_spread_ms) fail("the sound was not cut to rejoin the picture");
  return ok ? 0 : 1;
}
