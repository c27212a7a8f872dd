// The AdLib's synthesis held to an independent one. Both chips take the same register writes and
// their samples are compared block by block.
//
// The reference is libadplug's CNemuopl, Nuked OPL3 in its OPL2 mode: of adplug's emulators it is
// the one modelled on the chip's die rather than on recordings, so its envelope rates, key
// scaling and rhythm instruments are the chip's own. It is an OPL3 and so has no waveform-select
// enable (it always takes the waveform registers); for that bit alone the reference is CEmuopl,
// MAME's OPL2, which has it. Both are used through their public classes only. CNemuopl writes
// stereo with both sides equal; its left side is taken. It takes a write two samples late, and
// writes in a burst one every two samples, so both chips get their writes two samples apart and
// its output is taken two samples late: plain notes are then equal sample for sample.
//
// What is held, and how closely:
//   pitch:     the mean period between the first and the last upward crossing of the mean level
//              (with hysteresis), over the whole sound, within 0.1 % (one step of the frequency
//              number is 0.1 % at its smallest); with vibrato, the period of each block of 1024
//              samples within 0.01 % and its swing within a tenth of the reference's;
//   level:     each block of 1024 samples' RMS within 1 dB once the attack is over (0.5 dB with
//              tremolo, whose swing is held within a tenth), for blocks above -66 dB of full scale
//              (below that the chips' last bit of rounding is the level);
//   envelopes: the time from key on or key off until the level has fallen 48 dB (or risen to 3 dB
//              below its peak) within 3 % and one block of 256 samples;
//   the rhythm instruments, whose noise the two chips do not share sample for sample: the level
//              per block within 1.5 dB and each octave band's share of the energy, from 97 Hz up
//              to the top, within 3 dB.

#include "vpc/opl2.h"

#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
using Samples = std::vector<int16_t>;

// A voice on one channel: the operators' registers 20h to 80h and E0h (modulator, carrier), the
// channel's C0h, its frequency number and block.
struct Voice {
  uint8_t r20[2] = {0x01, 0x01};
  uint8_t r40[2] = {0x3F, 0x00};  // the modulator silent: a carrier alone
  uint8_t r60[2] = {0xF0, 0xF0};
  uint8_t r80[2] = {0x00, 0x00};
  uint8_t rE0[2] = {0, 0};
  uint8_t rC0 = 0x01;  // additive
  uint16_t fnum = 0x244;
  uint8_t block = 4;  // 440 Hz
};

constexpr uint8_t operator_offset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

Writes voice_writes(const Voice& v, int channel, bool key_on = true) {
  Writes w;
  for (int i = 0; i < 2; ++i) {
    const uint8_t o = static_cast<uint8_t>(operator_offset[channel] + 3 * i);
    w.insert(w.end(), {{0x20 + o, v.r20[i]},
                       {0x40 + o, v.r40[i]},
                       {0x60 + o, v.r60[i]},
                       {0x80 + o, v.r80[i]},
                       {0xE0 + o, v.rE0[i]}});
  }
  w.push_back({0xC0 + channel, v.rC0});
  w.push_back({0xA0 + channel, v.fnum & 0xFF});
  w.push_back({0xB0 + channel, (key_on ? 0x20 : 0) | (v.block << 2) | (v.fnum >> 8)});
  return w;
}

Writes key_off(const Voice& v, int channel) {
  return {{0xB0 + channel, (v.block << 2) | (v.fnum >> 8)}};
}

// A sound: writes, then after `then_at` samples more writes (a key off, say), `length` in all.
struct Sound {
  Sound(Writes w, uint32_t n) : writes(std::move(w)), length(n) {}
  Writes writes;
  uint32_t length = 16384;
  uint32_t then_at = 0;
  Writes then;
};

Writes with_waveforms(Writes w) {
  w.insert(w.begin(), {0x01, 0x20});
  return w;
}

Sound note(const Voice& v, uint32_t length = 16384) {
  return {with_waveforms(voice_writes(v, 0)), length};
}

// Nuked takes each write two samples after it is made, and no sooner than two samples after the
// write before: a burst of writes would reach it spread out. So both chips are given their writes
// two samples apart, and the reference's samples are taken two late. Before the sound both run a
// while, since Nuked's first samples after init() are silent whatever it is told.
constexpr uint32_t warm_up = 64;
constexpr uint32_t write_spacing = 2;
constexpr uint32_t nuked_delay = 2;

struct Pair {
  Samples ours, reference;
};

template <typename Reference>
Pair play(const Sound& sound, Reference& reference, int reference_channels, uint32_t delay) {
  auto chip = std::make_unique<vpc::Opl2>();
  reference.init();
  Pair p;
  Samples late, buffer;
  auto run = [&](uint32_t n) {
    const size_t at = p.ours.size();
    p.ours.resize(at + n);
    chip->generate(p.ours.data() + at, n);
    buffer.assign(size_t{n} * reference_channels, 0);
    reference.update(buffer.data(), static_cast<int>(n));
    for (uint32_t i = 0; i < n; ++i) late.push_back(buffer[size_t{i} * reference_channels]);
  };
  auto run_until = [&](uint32_t t) {
    if (t > p.ours.size()) run(t - static_cast<uint32_t>(p.ours.size()));
  };
  auto write = [&](const Writes& writes) {
    for (auto [reg, value] : writes) {
      chip->write(reg, value);
      reference.write(reg, value);
      run(write_spacing);
    }
  };
  run(warm_up);
  p.ours.clear();
  late.clear();
  write(sound.writes);
  if (sound.then_at) {
    run_until(sound.then_at);
    write(sound.then);
  }
  run_until(sound.length + delay);
  p.ours.resize(sound.length);
  p.reference.assign(late.begin() + delay, late.begin() + delay + sound.length);
  return p;
}

Pair play(const Sound& sound) {
  CNemuopl nuked(vpc::opl2_rate_hz);
  return play(sound, nuked, 2, nuked_delay);
}

double rms(const Samples& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / count);
}

double db(double level) {
  return 20 * std::log10(level + 1e-3);
}

constexpr double full_scale_db = 90.3;  // 20 log10 32768
constexpr double quiet_db = full_scale_db - 66;

// The mean period in samples between the first and last upward crossing of the sound's mean,
// with hysteresis: from below mean - h to above mean + h, h a third of the deviation, so that the
// ripple of a rich wave near the mean does not count. Equal waves cross as often.
double mean_period(const Samples& s, size_t from) {
  double mean = 0, deviation = 0;
  for (size_t i = from; i < s.size(); ++i) mean += s[i];
  mean /= double(s.size() - from);
  for (size_t i = from; i < s.size(); ++i) deviation += (s[i] - mean) * (s[i] - mean);
  const double h = std::sqrt(deviation / double(s.size() - from)) / 3;
  long first = -1, last = -1, crossings = 0;
  bool below = false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] < mean - h) below = true;
    if (below && s[i] > mean + h) {
      below = false;
      if (first < 0) first = long(i);
      last = long(i);
      ++crossings;
    }
  }
  return crossings > 1 ? double(last - first) / double(crossings - 1) : 0;
}

// Each block's level, for the blocks from `from` on that the reference makes audible.
void expect_levels_close(const Pair& p, size_t from, double tolerance_db = 1.0,
                         size_t until = SIZE_MAX) {
  constexpr size_t block = 1024;
  for (size_t b = from; b + block <= std::min(until, p.reference.size()); b += block) {
    const double ref = db(rms(p.reference, b, block));
    if (ref < quiet_db) continue;
    EXPECT_NEAR(db(rms(p.ours, b, block)), ref, tolerance_db) << "block at sample " << b;
  }
}

void expect_pitch_equal(const Pair& p, size_t from = 1024) {
  const double ref = mean_period(p.reference, from);
  ASSERT_GT(ref, 0) << "the reference has no period";
  EXPECT_NEAR(mean_period(p.ours, from), ref, ref * 0.001);
}

// --- Single notes: waveforms, multipliers, blocks, feedback, connection, key scale level ------

struct NoteCase {
  std::string name;
  Voice voice;
  bool periodic = true;  // false where feedback turns the note to noise
};

void PrintTo(const NoteCase& c, std::ostream* os) {
  *os << c.name;
}

class Notes : public testing::TestWithParam<NoteCase> {};

TEST_P(Notes, SoundAsTheReferenceDoes) {
  const Pair p = play(note(GetParam().voice));
  if (GetParam().periodic) expect_pitch_equal(p);
  expect_levels_close(p, 1024);
}

std::vector<NoteCase> waveform_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t w = 0; w < 4; ++w) {
    Voice v;
    v.rE0[1] = w;
    cases.push_back({"waveform_" + std::to_string(w), v});
    v.rC0 = 0;  // the same wave modulated
    v.r40[0] = 0x18;
    v.rE0[0] = w;
    cases.push_back({"waveform_" + std::to_string(w) + "_modulated", v});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Waveforms, Notes, testing::ValuesIn(waveform_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> multiplier_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t m = 0; m < 16; ++m) {
    Voice v;
    v.r20[1] = m;
    v.block = 3;
    cases.push_back({"multiplier_" + std::to_string(m), v});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Multipliers, Notes, testing::ValuesIn(multiplier_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> block_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t b = 0; b < 8; ++b) {
    for (uint16_t f : {0x157, 0x2AE, 0x3FF}) {
      Voice v;
      v.block = b;
      v.fnum = f;
      cases.push_back({"block_" + std::to_string(b) + "_fnum_" + std::to_string(f), v});
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Blocks, Notes, testing::ValuesIn(block_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> feedback_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t f = 0; f < 8; ++f) {
    Voice v;  // the modulator heard alone
    v.r40[0] = 0x00;
    v.r40[1] = 0x3F;
    v.rC0 = static_cast<uint8_t>(1 | f << 1);
    cases.push_back({"feedback_" + std::to_string(f) + "_alone", v, f < 6});
    v.r40[1] = 0x00;  // and modulating the carrier
    v.rC0 = static_cast<uint8_t>(f << 1);
    v.r40[0] = 0x20;
    cases.push_back({"feedback_" + std::to_string(f) + "_modulating", v, f < 6});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Feedback, Notes, testing::ValuesIn(feedback_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> connection_cases() {
  std::vector<NoteCase> cases;
  struct Pairing {
    const char* name;
    uint8_t mod_mult, car_mult, mod_level;
  };
  for (Pairing k : {Pairing{"one_to_one", 1, 1, 0x00},
                    {"one_to_one_soft", 1, 1, 0x20},
                    {"two_to_one", 2, 1, 0x10},
                    {"three_to_two", 3, 2, 0x14},
                    {"one_to_four", 1, 4, 0x0C}}) {
    for (uint8_t c : {0, 1}) {
      Voice v;
      v.r20[0] = k.mod_mult;
      v.r20[1] = k.car_mult;
      v.r40[0] = k.mod_level;
      v.rC0 = c;
      cases.push_back({std::string(k.name) + (c ? "_additive" : "_fm"), v});
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Connection, Notes, testing::ValuesIn(connection_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> key_scale_level_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t ksl = 0; ksl < 4; ++ksl) {
    for (uint8_t b : {1, 4, 7}) {
      for (uint16_t f : {0x0C0, 0x3FF}) {
        Voice v;
        v.r40[1] = static_cast<uint8_t>(ksl << 6 | 0x04);
        v.block = b;
        v.fnum = f;
        cases.push_back({"ksl_" + std::to_string(ksl) + "_block_" + std::to_string(b) + "_fnum_" +
                             std::to_string(f),
                         v});
      }
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(KeyScaleLevel, Notes, testing::ValuesIn(key_scale_level_cases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NoteCase> total_level_cases() {
  std::vector<NoteCase> cases;
  for (uint8_t tl : {0x01, 0x08, 0x15, 0x2A, 0x3F}) {
    Voice v;
    v.r40[1] = tl;
    cases.push_back({"total_level_" + std::to_string(tl), v, tl < 0x3F});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(TotalLevel, Notes, testing::ValuesIn(total_level_cases()),
                         [](const auto& info) { return info.param.name; });

// --- The envelope generator --------------------------------------------------------------------

constexpr size_t envelope_block = 256;

// The first block (of 256 samples) from `from` whose level is `drop` dB below the loudest so far
// (a fall) or within 3 dB of the loudest of all (a rise).
size_t blocks_until_fallen(const Samples& s, size_t from, double drop) {
  double peak = -1000;
  for (size_t b = from; b + envelope_block <= s.size(); b += envelope_block) {
    const double level = db(rms(s, b, envelope_block));
    peak = std::max(peak, level);
    if (level <= peak - drop) return (b - from) / envelope_block;
  }
  return s.size();
}

size_t blocks_until_risen(const Samples& s) {
  double peak = -1000;
  for (size_t b = 0; b + envelope_block <= s.size(); b += envelope_block)
    peak = std::max(peak, db(rms(s, b, envelope_block)));
  for (size_t b = 0; b + envelope_block <= s.size(); b += envelope_block)
    if (db(rms(s, b, envelope_block)) >= peak - 3) return b / envelope_block;
  return s.size();
}

void expect_times_close(size_t ours, size_t reference) {
  ASSERT_LT(reference * envelope_block, size_t{1} << 30) << "the reference never got there";
  EXPECT_NEAR(double(ours), double(reference), 1 + 0.03 * double(reference))
      << "in blocks of " << envelope_block << " samples";
}

struct EnvelopeCase {
  std::string name;
  Voice voice;
  enum Phase { attack, decay, release } phase;
  uint32_t length;
  bool note_select = false;  // 08h bit 6: the key scale rate from fnum bit 8, not 9
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) {
  *os << c.name;
}

class Envelopes : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelopes, TakeTheReferencesTime) {
  const EnvelopeCase& c = GetParam();
  Sound sound = note(c.voice, c.length);
  if (c.note_select) sound.writes.insert(sound.writes.begin(), {0x08, 0x40});
  if (c.phase == EnvelopeCase::release) {
    sound.then_at = 4096;
    sound.then = key_off(c.voice, 0);
  }
  const Pair p = play(sound);
  switch (c.phase) {
    case EnvelopeCase::attack:
      expect_times_close(blocks_until_risen(p.ours), blocks_until_risen(p.reference));
      break;
    case EnvelopeCase::decay:
      expect_times_close(blocks_until_fallen(p.ours, 0, 48),
                         blocks_until_fallen(p.reference, 0, 48));
      break;
    case EnvelopeCase::release:
      expect_times_close(blocks_until_fallen(p.ours, sound.then_at, 48),
                         blocks_until_fallen(p.reference, sound.then_at, 48));
      break;
  }
  expect_levels_close(p, c.phase == EnvelopeCase::attack ? c.length / 2 : 0);
}

// The length a sound needs for its envelope to get there, with room.
uint32_t length_for(uint8_t rate, uint8_t key_scale, bool attack) {
  const uint32_t effective = rate * 4u + key_scale;
  const double steps = attack ? 80 : 256;  // 48 dB of decay; an attack's exponential climb
  const double per_sample = std::pow(2.0, effective / 4.0 - 13);
  return static_cast<uint32_t>(std::min(1.0e6, 8192 + 2 * steps / per_sample));
}

std::vector<EnvelopeCase> envelope_cases() {
  std::vector<EnvelopeCase> cases;
  for (bool ksr : {false, true}) {
    const uint8_t scale = ksr ? 9 : 2;  // block 4, fnum bit 9 set: the rate offset
    for (uint8_t rate = 1; rate < 16; ++rate) {
      const std::string suffix = std::to_string(rate) + (ksr ? "_ksr" : "");
      Voice v;
      v.r20[1] = static_cast<uint8_t>(0x21 | (ksr ? 0x10 : 0));  // sustaining
      v.fnum = 0x2AE;
      if (rate < 15) {  // 15 is immediate, and the tests of notes hold it
        v.r60[1] = static_cast<uint8_t>(rate << 4);
        cases.push_back(
            {"attack_" + suffix, v, EnvelopeCase::attack, length_for(rate, scale, true)});
      }
      v.r60[1] = static_cast<uint8_t>(0xF0 | rate);
      v.r80[1] = 0xF0;
      cases.push_back({"decay_" + suffix, v, EnvelopeCase::decay, length_for(rate, scale, false)});
      v.r60[1] = 0xF0;
      v.r80[1] = rate;
      cases.push_back(
          {"release_" + suffix, v, EnvelopeCase::release, 4096 + length_for(rate, scale, false)});
    }
  }
  // The keyboard split: fnum bit 9 clear and bit 8 set gives a rate offset of 8, or with the note
  // select bit 9, a quarter faster.
  for (bool split : {false, true}) {
    for (uint8_t rate : {4, 8, 11}) {
      Voice v;
      v.r20[1] = 0x31;
      v.fnum = 0x1AE;
      v.r60[1] = static_cast<uint8_t>(0xF0 | rate);
      v.r80[1] = 0xF0;
      cases.push_back({"decay_" + std::to_string(rate) + (split ? "_note_select" : "_fnum_bit_9"),
                       v, EnvelopeCase::decay, length_for(rate, 8, false), split});
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Rates, Envelopes, testing::ValuesIn(envelope_cases()),
                         [](const auto& info) { return info.param.name; });

// Decay to each sustain level, then hold there (sustaining) or go on at the release rate
// (percussive): the level per block says where it stopped.
class SustainLevels : public testing::TestWithParam<std::tuple<uint8_t, bool>> {};

TEST_P(SustainLevels, HoldOrFallAsTheReferenceDoes) {
  const auto [level, sustaining] = GetParam();
  Voice v;
  v.r20[1] = sustaining ? 0x21 : 0x01;
  v.r60[1] = 0xF6;
  v.r80[1] = static_cast<uint8_t>(level << 4 | 0x05);
  const Pair p = play(note(v, 65536));
  expect_levels_close(p, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, SustainLevels,
                         testing::Combine(testing::Range<uint8_t>(0, 16), testing::Bool()));

// A key on while the note still sounds attacks from where the envelope is, not from silence.
TEST(Envelope, RetriggeredNoteAttacksFromItsCurrentLevel) {
  Voice v;
  v.r60[1] = 0x54;
  v.r80[1] = 0x66;
  Sound sound = note(v, 65536);
  sound.then_at = 12000;
  sound.then = key_off(v, 0);
  const Writes again = voice_writes(v, 0);
  sound.then.insert(sound.then.end(), again.end() - 1, again.end());
  expect_levels_close(play(sound), 0);
}

// --- Tremolo and vibrato -----------------------------------------------------------------------

struct ModulationCase {
  std::string name;
  uint8_t r20;
  uint8_t rBD;
};

void PrintTo(const ModulationCase& c, std::ostream* os) {
  *os << c.name;
}

class Modulation : public testing::TestWithParam<ModulationCase> {};

// The mean period over a block of a wave about zero, from its upward zero crossings placed
// between samples by linear interpolation.
double block_period(const Samples& s, size_t from, size_t count) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < from + count; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

// Tremolo at 3.7 Hz and vibrato at 6.1 Hz are seen in blocks of 1024 samples (48 a second): the
// level per block within 0.5 dB and the period per block within 0.01 %, and the swing of each,
// from the quietest block to the loudest and the shortest period to the longest, within a tenth
// of the reference's.
TEST_P(Modulation, DepthsAreTheReferences) {
  const ModulationCase& c = GetParam();
  Voice v;
  v.r20[1] = c.r20;
  v.fnum = 0x3FF;
  v.block = 5;
  Sound sound = note(v, 2 * vpc::opl2_rate_hz);
  sound.writes.push_back({0xBD, c.rBD});
  const Pair p = play(sound);
  expect_levels_close(p, 1024, 0.5);
  struct Range {
    double low = 1e9, high = -1e9;
    void take(double x) { low = std::min(low, x), high = std::max(high, x); }
    double swing() const { return high - low; }
  };
  Range level[2], period[2];
  for (size_t b = 1024; b + 1024 <= p.ours.size(); b += 1024) {
    const Samples* both[2] = {&p.ours, &p.reference};
    for (int k = 0; k < 2; ++k) {
      level[k].take(db(rms(*both[k], b, 1024)));
      period[k].take(block_period(*both[k], b, 1024));
    }
    EXPECT_NEAR(block_period(p.ours, b, 1024), block_period(p.reference, b, 1024),
                1e-4 * block_period(p.reference, b, 1024))
        << "block at sample " << b;
  }
  EXPECT_NEAR(level[0].swing(), level[1].swing(), 0.1 * level[1].swing() + 0.05) << "in dB";
  EXPECT_NEAR(period[0].swing(), period[1].swing(), 0.1 * period[1].swing() + 1e-4) << "in samples";
}

INSTANTIATE_TEST_SUITE_P(DepthBits, Modulation,
                         testing::Values(ModulationCase{"tremolo_1dB", 0x81, 0x00},
                                         ModulationCase{"tremolo_4_8dB", 0x81, 0x80},
                                         ModulationCase{"vibrato_7_cents", 0x41, 0x00},
                                         ModulationCase{"vibrato_14_cents", 0x41, 0x40},
                                         ModulationCase{"both_deep", 0xC1, 0xC0},
                                         ModulationCase{"depth_bits_without_either", 0x01, 0xC0}),
                         [](const auto& info) { return info.param.name; });

// --- Rhythm mode -------------------------------------------------------------------------------

// Energy in octave bands from 97 Hz up, as shares of the whole, in dB: the spectrum's shape.
// Noise has no two chips alike, so the estimate is averaged over windows of 2048 samples (Welch),
// every bin of each band.
std::vector<double> octave_bands(const Samples& s, size_t from, size_t count) {
  constexpr size_t window = 2048;
  constexpr int bands = 8, first_bin = 4;  // 4 * 49716 / 2048 = 97 Hz
  std::vector<double> energy(bands, 0), hann(window), c(window), sn(window);
  for (size_t i = 0; i < window; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / window);
  for (size_t start = from; start + window <= from + count; start += window / 2) {
    for (int band = 0; band < bands; ++band) {
      for (int bin = first_bin << band; bin < (first_bin << (band + 1)); ++bin) {
        double re = 0, im = 0;
        const double w = 2 * M_PI * bin / window;
        for (size_t i = 0; i < window; ++i) {
          const double x = s[start + i] * hann[i];
          re += x * std::cos(w * double(i));
          im += x * std::sin(w * double(i));
        }
        energy[band] += re * re + im * im;
      }
    }
  }
  double total = 0;
  for (double e : energy) total += e;
  for (double& e : energy) e = 10 * std::log10(e / total + 1e-12);
  return energy;
}

struct DrumCase {
  std::string name;
  uint8_t key_bit;
};

void PrintTo(const DrumCase& c, std::ostream* os) {
  *os << c.name;
}

class Drums : public testing::TestWithParam<DrumCase> {};

Writes drum_kit() {
  Writes w;
  for (int channel = 6; channel < 9; ++channel) {
    Voice v;
    v.r20[0] = v.r20[1] = 0x01;
    v.r40[0] = v.r40[1] = 0x00;
    v.r60[0] = v.r60[1] = 0xF6;
    v.r80[0] = v.r80[1] = 0x36;
    v.rC0 = 0;
    v.fnum = channel == 8 ? 0x187 : 0x244;
    v.block = channel == 6 ? 2 : 4;
    const Writes one = voice_writes(v, channel, false);
    w.insert(w.end(), one.begin(), one.end());
  }
  return w;
}

// Each instrument alone, keyed through BDh, with the other channels' operators set up as well.
TEST_P(Drums, SoundLikeTheReferences) {
  Sound sound{with_waveforms(drum_kit()), 24576};
  sound.writes.push_back({0xBD, static_cast<uint8_t>(0x20 | GetParam().key_bit)});
  const Pair p = play(sound);
  expect_levels_close(p, 0, 1.5);
  const std::vector<double> ours = octave_bands(p.ours, 1024, 16384);
  const std::vector<double> reference = octave_bands(p.reference, 1024, 16384);
  for (size_t b = 0; b < ours.size(); ++b) {
    if (reference[b] < -30) continue;  // a band with almost nothing in it
    EXPECT_NEAR(ours[b], reference[b], 3.0) << "octave band " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(FiveInstruments, Drums,
                         testing::Values(DrumCase{"hi_hat", 0x01}, DrumCase{"cymbal", 0x02},
                                         DrumCase{"tom", 0x04}, DrumCase{"snare", 0x08},
                                         DrumCase{"bass_drum", 0x10}, DrumCase{"all_five", 0x1F}),
                         [](const auto& info) { return info.param.name; });

// Rhythm mode turned off again gives channels 6 to 8 back to melody.
TEST(Rhythm, ChannelsSixToEightPlayMelodyAgainAfterIt) {
  Sound sound{with_waveforms(drum_kit()), 16384};
  sound.writes.push_back({0xBD, 0x3F});
  sound.then_at = 4096;
  sound.then = {{0xBD, 0x00}, {0xB6, 0x32}, {0xB7, 0x32}, {0xB8, 0x31}};
  expect_levels_close(play(sound), 4096, 1.5);
}

// --- The whole chip ---------------------------------------------------------------------------

// Nine channels at once, each a different voice, sum as the reference sums them (up to where the
// sum clips).
TEST(Chip, NineChannelsTogether) {
  Writes w = {{0x01, 0x20}};
  for (int c = 0; c < 9; ++c) {
    Voice v;
    v.r20[0] = static_cast<uint8_t>(0x01 + (c % 4));
    v.r20[1] = static_cast<uint8_t>(0x01 | (c % 3 == 0 ? 0x20 : 0));
    v.r40[0] = static_cast<uint8_t>(0x10 + c * 2);
    v.r40[1] = static_cast<uint8_t>(0x04 + c);
    v.r60[0] = v.r60[1] = static_cast<uint8_t>(0xF1 + c);
    v.r80[1] = static_cast<uint8_t>(0x24 + c);
    v.rE0[1] = static_cast<uint8_t>(c & 3);
    v.rC0 = static_cast<uint8_t>((c & 1) | (c % 4) << 1);
    v.fnum = static_cast<uint16_t>(0x157 + 37 * c);
    v.block = static_cast<uint8_t>(2 + c % 4);
    const Writes one = voice_writes(v, c);
    w.insert(w.end(), one.begin(), one.end());
  }
  expect_levels_close(play({w, 32768}), 1024);
}

// Without 01h bit 5 every operator plays a sine whatever E0h says, as MAME's OPL2 does (Nuked,
// an OPL3, has no such bit).
TEST(Chip, WaveformSelectDisabledMeansSines) {
  for (uint8_t w = 1; w < 4; ++w) {
    Voice v;
    v.rE0[0] = v.rE0[1] = w;
    v.rC0 = 0;
    v.r40[0] = 0x18;
    const Sound sound{voice_writes(v, 0), 8192};
    CEmuopl mame(vpc::opl2_rate_hz, true, false);
    const Pair p = play(sound, mame, 1, 0);
    expect_pitch_equal(p);
    expect_levels_close(p, 1024);
    CEmuopl sine_reference(vpc::opl2_rate_hz, true, false);
    v.rE0[0] = v.rE0[1] = 0;
    const Pair sine = play({voice_writes(v, 0), 8192}, sine_reference, 1, 0);
    EXPECT_EQ(p.ours, sine.ours) << "waveform " << int{w};
  }
}

// Nine channels of the same note at full level, both operators heard, add up to far beyond 16
// bits: the sum clips there as the reference's does, as often to within 5 %.
TEST(Chip, ALoudSumClipsAtSixteenBits) {
  Writes w = {{0x01, 0x20}};
  Voice v;
  v.r40[0] = 0x00;
  for (int c = 0; c < 9; ++c) {
    const Writes one = voice_writes(v, c, false);
    w.insert(w.end(), one.begin(), one.end());
  }
  for (int c = 0; c < 9; ++c) {  // the keys last, close together, so that the nine nearly agree
    const Writes one = voice_writes(v, c);
    w.push_back(one.back());
  }
  const Pair p = play({w, 8192});
  const auto [low, high] = std::minmax_element(p.ours.begin(), p.ours.end());
  EXPECT_EQ(*high, 32767);
  EXPECT_EQ(*low, -32768);
  expect_levels_close(p, 1024);
  const auto clipped = [](const Samples& x) {
    return std::count_if(x.begin(), x.end(), [](int16_t v) { return v == 32767 || v == -32768; });
  };
  EXPECT_NEAR(double(clipped(p.ours)), double(clipped(p.reference)), 0.05 * clipped(p.reference));
}

// Every register takes every kind of value without the chip reading or writing outside itself
// (the sanitizer build watches) and goes on making sound: a write is never refused.
TEST(Chip, AnyValueInAnyRegister) {
  auto chip = std::make_unique<vpc::Opl2>();
  Samples s(97);
  int32_t loudest = 0;
  for (int value : {0x00, 0xFF, 0x55, 0xAA, 0x3C, 0xC3, 0x0F, 0xF0, 0x21, 0xFE}) {
    for (int reg = 0; reg < 256; ++reg) {
      if (reg == 0x04) continue;  // the timers' control: kept still so the status stays readable
      chip->write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
      chip->generate(s.data(), static_cast<uint32_t>(s.size()));
      for (int16_t x : s) loudest = std::max(loudest, std::abs(int32_t{x}));
    }
  }
  EXPECT_GT(loudest, 1000);
  chip->advance(vpc::opl2_rate_hz * 10);
  EXPECT_EQ(chip->status() & 0x1F, 0);
}

// Writes to registers that name no operator or channel change nothing.
TEST(Chip, UnusedRegistersChangeNothing) {
  auto chip = std::make_unique<vpc::Opl2>();
  auto clean = std::make_unique<vpc::Opl2>();
  Voice v;
  for (auto [reg, value] : with_waveforms(voice_writes(v, 0))) {
    chip->write(reg, value);
    clean->write(reg, value);
  }
  for (int reg : {0x00, 0x05, 0x06, 0x07, 0x09, 0x26, 0x27, 0x2E, 0x36, 0x47, 0x6F,
                  0x9E, 0xA9, 0xAF, 0xB9, 0xBC, 0xC9, 0xCF, 0xD0, 0xE6, 0xF6, 0xFF})
    chip->write(static_cast<uint8_t>(reg), 0xFF);
  Samples a(8192), b(8192);
  chip->generate(a.data(), 8192);
  clean->generate(b.data(), 8192);
  EXPECT_EQ(a, b);
}

// advance() moves the chip just as generate() does: the sound after it is the same.
TEST(Chip, AdvanceIsGenerateWithoutTheSamples) {
  auto a = std::make_unique<vpc::Opl2>();
  auto b = std::make_unique<vpc::Opl2>();
  Voice v;
  v.r20[1] = 0xC1;
  v.r60[1] = 0x74;
  v.r80[1] = 0x44;
  for (auto [reg, value] : with_waveforms(voice_writes(v, 0)))
    a->write(reg, value), b->write(reg, value);
  a->write(0xBD, 0xC0);
  b->write(0xBD, 0xC0);
  Samples skipped(12345), x(8192), y(8192);
  a->generate(skipped.data(), 12345);
  b->advance(12345);
  a->generate(x.data(), 8192);
  b->generate(y.data(), 8192);
  EXPECT_EQ(x, y);
  a->reset();
  a->generate(x.data(), 8192);
  EXPECT_EQ(x, Samples(8192, 0)) << "reset leaves it silent";
}

// --- The timers and the status register -------------------------------------------------------

// The usual AdLib test: both timers masked and the flags reset, status reads no flags; timer 1
// started at FFh, and after 80 us (four samples) timer 1's flag and the IRQ bit are up.
TEST(Timers, TheUsualDetectionFindsTheChip) {
  auto chip = std::make_unique<vpc::Opl2>();
  chip->write(0x04, 0x60);
  chip->write(0x04, 0x80);
  EXPECT_EQ(chip->status() & 0xE0, 0x00);
  chip->write(0x02, 0xFF);
  chip->write(0x04, 0x21);
  chip->advance(3);
  EXPECT_EQ(chip->status() & 0xE0, 0x00) << "before 80 us";
  chip->advance(1);
  EXPECT_EQ(chip->status() & 0xE0, 0xC0);
  chip->write(0x04, 0x60);
  chip->write(0x04, 0x80);
  EXPECT_EQ(chip->status(), 0x00) << "and reset again";
}

struct TimerCase {
  uint8_t timer;  // 0 or 1
  uint8_t reload;
  uint8_t control;  // what 04h gets
  uint8_t flags;    // the status once it has overflowed, 0 where masked
};

void PrintTo(const TimerCase& c, std::ostream* os) {
  *os << "timer " << int{c.timer} + 1 << " from " << int{c.reload} << ", 04h = " << int{c.control};
}

class Timers : public testing::TestWithParam<TimerCase> {};

// A timer counts up from its register at 80 us (timer 1) or 320 us (timer 2) a step and flags its
// overflow at 256, then counts again from its register.
TEST_P(Timers, OverflowAfterTheirPeriod) {
  const TimerCase c = GetParam();
  auto chip = std::make_unique<vpc::Opl2>();
  chip->write(static_cast<uint8_t>(0x02 + c.timer), c.reload);
  chip->write(0x04, c.control);
  const uint32_t period = (256u - c.reload) * (c.timer ? 16 : 4);
  chip->advance(period - 1);
  EXPECT_EQ(chip->status(), 0) << "one sample early";
  chip->advance(1);
  EXPECT_EQ(chip->status(), c.flags);
  chip->write(0x04, 0x80);
  EXPECT_EQ(chip->status(), 0);
  chip->advance(period - 1);
  EXPECT_EQ(chip->status(), 0) << "the second period";
  chip->advance(1);
  EXPECT_EQ(chip->status(), c.flags);
  chip->write(0x04, 0x00);  // stopped
  chip->write(0x04, 0x80);
  chip->advance(period * 3);
  EXPECT_EQ(chip->status(), 0) << "stopped";
}

INSTANTIATE_TEST_SUITE_P(
    BothTimers, Timers,
    testing::Values(TimerCase{0, 0xFF, 0x01, 0xC0}, TimerCase{0, 0x00, 0x01, 0xC0},
                    TimerCase{0, 0xB3, 0x21, 0xC0}, TimerCase{0, 0xB3, 0x41, 0x00},
                    TimerCase{1, 0xFF, 0x02, 0xA0}, TimerCase{1, 0x10, 0x42, 0xA0},
                    TimerCase{1, 0x10, 0x22, 0x00}),
    [](const auto& info) {
      const TimerCase& c = info.param;
      return "timer_" + std::to_string(c.timer + 1) + "_from_" + std::to_string(c.reload) +
             (c.flags ? "" : "_masked");
    });

// Both running: each flags its own, and the IRQ bit stands for either.
TEST(Timers, BothRunningFlagEachTheirOwn) {
  auto chip = std::make_unique<vpc::Opl2>();
  chip->write(0x02, 0xF0);  // 64 samples
  chip->write(0x03, 0xFC);  // 64 samples
  chip->write(0x04, 0x03);
  chip->advance(64);
  EXPECT_EQ(chip->status(), 0xE0);
}

}  // namespace
