#include "vpc/opl2.h"

namespace vpc {
namespace {

// The chip works in logarithms: a wave's quarter is a table of -log2(sin) in 1/256 octaves, an
// envelope step (0.1875 dB) is 8 of those, and a table of powers of two turns the sum back into
// a level. The two tables are the chip's own, computed here by the compiler.

constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

constexpr double sine(double x) {  // 0 <= x <= pi / 2
  double term = x, sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr double natural_log(double y) {  // y > 0
  int exponent = 0;
  while (y < 1) y *= 2, --exponent;
  while (y >= 2) y /= 2, ++exponent;
  // ln y = 2 atanh((y - 1) / (y + 1)), which converges quickly for 1 <= y < 2.
  const double z = (y - 1) / (y + 1);
  double power = z, sum = 0;
  for (int n = 1; n < 80; n += 2) {
    sum += power / n;
    power *= z * z;
  }
  return 2 * sum + exponent * ln2;
}

constexpr double power_of_two(double x) {  // 0 <= x <= 1
  const double y = x * ln2;
  double term = 1, sum = 1;
  for (int n = 1; n < 30; ++n) {
    term *= y / n;
    sum += term;
  }
  return sum;
}

constexpr uint16_t round_to_int(double x) {
  return static_cast<uint16_t>(x + 0.5);
}

struct Tables {
  uint16_t log_sine[256] = {};  // quarter wave, rising
  uint16_t power[256] = {};     // 2 * 2^(-i / 256) on 12 bits: the level of i/256 octave down
};

constexpr Tables make_tables() {
  Tables t;
  for (int i = 0; i < 256; ++i) {
    const double s = sine((i + 0.5) * pi / 512);
    t.log_sine[i] = round_to_int(-natural_log(s) / ln2 * 256);
    // The chip's table holds 2^(j/256) - 1 on ten bits, with the leading one added back and the
    // sum doubled; entry i here is its entry 255 - i.
    const int j = 255 - i;
    t.power[i] =
        static_cast<uint16_t>((round_to_int((power_of_two(j / 256.0) - 1) * 1024) | 0x400) << 1);
  }
  return t;
}

constexpr Tables tables = make_tables();
static_assert(tables.log_sine[0] == 2137 && tables.log_sine[255] == 0, "the sine's ends");
static_assert(tables.power[0] == 4084 && tables.power[255] == 2048,
              "full level and an octave down");

// A wave's attenuation at each of its 1024 phases, with its sign in the top bit; a silent phase
// has the largest attenuation the sum below can take, so that nothing comes out.
constexpr uint16_t negative = 0x8000;
constexpr uint16_t silent = 0x1FFF;

struct Waves {
  uint16_t at[4][1024] = {};
};

constexpr Waves make_waves() {
  Waves w;
  for (int p = 0; p < 1024; ++p) {
    const uint16_t quarter = tables.log_sine[(p & 0x100) ? (~p & 0xFF) : (p & 0xFF)];
    const bool second_half = p & 0x200;
    w.at[0][p] = second_half ? quarter | negative : quarter;
    w.at[1][p] = second_half ? silent : quarter;
    w.at[2][p] = quarter;
    w.at[3][p] = (p & 0x100) ? silent : tables.log_sine[p & 0xFF];
  }
  return w;
}

constexpr Waves waves = make_waves();

// The level for an attenuation of a wave's and an envelope's sum, signed; the chip negates by
// inverting the bits, so that silence in a negative half is -1.
inline int32_t level_of(uint32_t wave_entry, uint32_t envelope) {
  const uint32_t attenuation = (wave_entry & 0x1FFF) + (envelope << 3);
  const int32_t level =
      attenuation >= (13 << 8) ? 0 : tables.power[attenuation & 0xFF] >> (attenuation >> 8);
  return (wave_entry & negative) ? ~level : level;
}

// The multiplier's settings, doubled so that the half is whole.
constexpr uint8_t multiple_x2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level: the attenuation at block 7 for the top four bits of the frequency number, in
// envelope steps at 6 dB an octave; 3 and 1.5 dB an octave halve and quarter it.
constexpr uint8_t key_scale_top[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                       56, 58, 59, 60, 61, 62, 63, 64};
constexpr uint8_t key_scale_shift[4] = {16, 1, 2, 0};  // 0, 3, 1.5, 6 dB an octave

// The envelope generator's steps. A rate r of 4 * R + key scale offset moves the envelope at
// 2^(r/4 - 13) steps a sample; its low two bits choose how many of every eight chances step.
constexpr uint8_t eg_pattern[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                      {0, 1, 0, 1, 1, 1, 0, 1},
                                      {0, 1, 1, 1, 0, 1, 1, 1},
                                      {0, 1, 1, 1, 1, 1, 1, 1}};
// From rate 52 the envelope moves every sample, by one or two, then two or four, doubled on some
// samples; from 60 by four.
constexpr uint8_t eg_double[4][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                     {0, 0, 0, 1, 0, 0, 0, 1},
                                     {0, 1, 0, 1, 0, 1, 0, 1},
                                     {0, 1, 1, 1, 0, 1, 1, 1}};

inline uint32_t eg_increment(uint32_t rate, uint32_t counter) {
  if (rate == 0) return 0;
  const uint32_t high = rate >> 2, low = rate & 3;
  if (high <= 12) {
    const uint32_t shift = 12 - high;
    if (counter & ((1u << shift) - 1)) return 0;
    return eg_pattern[low][(counter >> shift) & 7];
  }
  if (high == 15) return 4;
  return (1u << (high - 13)) << eg_double[low][counter & 7];
}

// Register offsets 00h to 15h to operators, -1 for the six that name none.
constexpr int8_t operator_at[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                                    12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr uint8_t modulator_of[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
constexpr uint8_t channel_at[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
constexpr uint8_t channel_of(uint32_t op) {
  return channel_at[op];
}

// The rhythm mode's operators.
constexpr uint32_t bass_drum_modulator = 12, bass_drum_carrier = 15, hi_hat = 13, snare = 16,
                   tom = 14, cymbal = 17;

}  // namespace

void Opl2::reset() {
  *this = Opl2();
}

uint8_t Opl2::status() const {
  return status_;
}

// The phase's step a sample, vibrato included. Vibrato adds to the frequency number at most its
// own top three bits' value (fnum >> 7, about a 128th of it: 14 cents), in eight steps of 1024
// samples: 0, half, all, half, 0, minus half, minus all, minus half; half as much without the
// depth bit (BDh bit 6).
void Opl2::update_increment(uint32_t index) {
  Operator& op = op_[index];
  const Channel& ch = ch_[channel_of(index)];
  uint32_t fnum = ch.fnum;
  if (op.reg20 & 0x40) {
    const uint32_t range = ((fnum >> 7) & 7) >> ((regBD_ & 0x40) ? 0 : 1);
    const uint32_t p = vibrato_position_;
    const uint32_t offset = (p & 3) == 0 ? 0 : (p & 1) ? range >> 1 : range;
    fnum = (p & 4) ? fnum - offset : fnum + offset;
  }
  op.increment = (((fnum << ch.block) >> 1) * multiple_x2[op.reg20 & 0x0F]) >> 1;
}

void Opl2::update_channel(uint32_t ch) {
  update_operator(modulator_of[ch]);
  update_operator(modulator_of[ch] + 3u);
}

// Everything an operator's registers and its channel's frequency decide, worked out once per
// write rather than once per sample.
void Opl2::update_operator(uint32_t index) {
  Operator& op = op_[index];
  const Channel& ch = ch_[channel_of(index)];
  update_increment(index);

  const int32_t ksl =
      (key_scale_top[ch.fnum >> 6] << 2) - ((8 - static_cast<int32_t>(ch.block)) << 5);
  const uint32_t ksl_steps =
      ksl <= 0 ? 0 : static_cast<uint32_t>(ksl) >> key_scale_shift[op.reg40 >> 6];
  op.level = static_cast<uint16_t>(((op.reg40 & 0x3F) << 2) + ksl_steps);

  const uint32_t note = (uint32_t{ch.block} << 1) | ((ch.fnum >> (note_select_ ? 8 : 9)) & 1);
  op.key_scale = static_cast<uint8_t>((op.reg20 & 0x10) ? note : note >> 2);
  auto effective = [&](uint32_t r) -> uint8_t {
    if (r == 0) return 0;
    const uint32_t e = r * 4 + op.key_scale;
    return static_cast<uint8_t>(e > 63 ? 63 : e);
  };
  op.rate[0] = effective(op.reg60 >> 4);
  op.rate[1] = effective(op.reg60 & 0x0F);
  op.rate[3] = effective(op.reg80 & 0x0F);
  op.rate[2] = (op.reg20 & 0x20) ? 0 : op.rate[3];
  const uint32_t sl = op.reg80 >> 4;
  op.sustain_level = static_cast<uint16_t>((sl == 15 ? 31 : sl) << 4);
}

// An operator's key is on while its channel's or its rhythm instrument's is. Keying on starts the
// attack from the current level with the phase back at 0; keying off releases.
void Opl2::key(uint32_t index, bool by_channel, bool by_rhythm) {
  Operator& op = op_[index];
  const bool was = op.keyed_by_channel || op.keyed_by_rhythm;
  op.keyed_by_channel = by_channel;
  op.keyed_by_rhythm = by_rhythm;
  const bool now = by_channel || by_rhythm;
  if (now && !was) {
    op.phase = 0;
    op.stage = Stage::attack;
    if (op.rate[0] >= 60) {
      op.envelope = 0;
      op.stage = Stage::decay;
    }
  } else if (!now && was) {
    op.stage = Stage::release;
  }
}

void Opl2::write(uint8_t reg, uint8_t value) {
  const uint8_t group = reg & 0xE0;
  if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
    const int8_t index = operator_at[reg & 0x1F];
    if (index < 0) return;
    Operator& op = op_[index];
    switch (group) {
      case 0x20:
        op.reg20 = value;
        break;
      case 0x40:
        op.reg40 = value;
        break;
      case 0x60:
        op.reg60 = value;
        break;
      case 0x80:
        op.reg80 = value;
        break;
      default:
        op.regE0 = value & 3;
        return;
    }
    update_operator(static_cast<uint32_t>(index));
    return;
  }
  if (reg >= 0xA0 && reg <= 0xA8) {
    Channel& ch = ch_[reg - 0xA0];
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
    update_channel(reg - 0xA0u);
    return;
  }
  if (reg >= 0xB0 && reg <= 0xB8) {
    const uint32_t c = reg - 0xB0u;
    Channel& ch = ch_[c];
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | ((value & 3) << 8));
    ch.block = (value >> 2) & 7;
    ch.key = value & 0x20;
    update_channel(c);
    key(modulator_of[c], ch.key, op_[modulator_of[c]].keyed_by_rhythm);
    key(modulator_of[c] + 3u, ch.key, op_[modulator_of[c] + 3u].keyed_by_rhythm);
    return;
  }
  if (reg >= 0xC0 && reg <= 0xC8) {
    Channel& ch = ch_[reg - 0xC0];
    ch.feedback = (value >> 1) & 7;
    ch.additive = value & 1;
    return;
  }
  switch (reg) {
    case 0x01:
      waveform_select_ = value & 0x20;
      break;
    case 0x02:
      timer_reload_[0] = value;
      break;
    case 0x03:
      timer_reload_[1] = value;
      break;
    case 0x04:
      if (value & 0x80) {
        status_ = 0;
        break;
      }
      timer_masked_[0] = value & 0x40;
      timer_masked_[1] = value & 0x20;
      for (int t = 0; t < 2; ++t) {
        const bool start = value & (1 << t);
        if (start && !timer_running_[t]) timer_count_[t] = timer_reload_[t];
        timer_running_[t] = start;
      }
      break;
    case 0x08:
      note_select_ = value & 0x40;
      for (uint32_t c = 0; c < opl2_channels; ++c) update_channel(c);
      break;
    case 0xBD: {
      regBD_ = value;
      for (uint32_t i = 0; i < opl2_operators; ++i) update_increment(i);
      const bool rhythm = value & 0x20;
      auto drum = [&](uint32_t op, uint8_t bit) {
        key(op, op_[op].keyed_by_channel, rhythm && (value & bit));
      };
      drum(bass_drum_modulator, 0x10);
      drum(bass_drum_carrier, 0x10);
      drum(snare, 0x08);
      drum(tom, 0x04);
      drum(cymbal, 0x02);
      drum(hi_hat, 0x01);
      break;
    }
    default:
      break;
  }
}

void Opl2::tick_timers() {
  timer_phase_ = (timer_phase_ + 1) & 15;
  for (int t = 0; t < 2; ++t) {
    if (!timer_running_[t] || (t == 0 ? (timer_phase_ & 3) : timer_phase_) != 0) continue;
    if (++timer_count_[t] == 0) {  // overflowed: reload, and flag it unless masked
      timer_count_[t] = timer_reload_[t];
      if (!timer_masked_[t]) status_ |= 0x80 | (t == 0 ? 0x40 : 0x20);
    }
  }
}

// One sample of an operator's envelope, at the envelope generator's count `counter`.
inline void Opl2::step_envelope(Operator& op, uint32_t counter) {
  uint32_t env = op.envelope;
  switch (op.stage) {
    case Stage::attack:
      if (op.rate[0] >= 60) {
        env = 0;
      } else if (const uint32_t inc = eg_increment(op.rate[0], counter)) {
        env -= ((env + 1) * inc + 7) >> 3;
        if (static_cast<int32_t>(env) < 0) env = 0;
      }
      if (env == 0) op.stage = Stage::decay;
      break;
    case Stage::decay:
      if (env >= op.sustain_level) {
        op.stage = Stage::sustain;
        break;
      }
      env += eg_increment(op.rate[1], counter);
      break;
    case Stage::sustain:
      env += eg_increment(op.rate[2], counter);
      break;
    case Stage::release:
      env += eg_increment(op.rate[3], counter);
      break;
  }
  op.envelope = static_cast<uint16_t>(env > 511 ? 511 : env);
  op.phase = (op.phase + op.increment) & 0x7FFFF;
}

// An operator's output at a phase (10 bits, modulation added), kept for feedback.
inline int32_t Opl2::output(Operator& op, uint32_t phase, uint32_t wave, uint32_t tremolo) {
  uint32_t attenuation = op.envelope + op.level + ((op.reg20 & 0x80) ? tremolo : 0);
  if (attenuation > 511) attenuation = 511;
  const int32_t level = level_of(waves.at[wave][phase & 0x3FF], attenuation);
  op.previous_out = op.out;
  op.out = level;
  return level;
}

inline uint32_t Opl2::feedback(const Operator& op, uint32_t shift) {
  return shift ? static_cast<uint32_t>((op.out + op.previous_out) >> (9 - shift)) : 0;
}

void Opl2::generate(int16_t* out, uint32_t samples) {
  generate_or_advance(out, samples);
}

void Opl2::advance(uint32_t samples) {
  generate_or_advance(nullptr, samples);
}

// The chip works sample by sample; here it goes a channel at a time through runs of samples in
// which the tremolo (and so the vibrato) stands still, each operator's state held in locals for
// the run, which comes to the same samples.
void Opl2::generate_or_advance(int16_t* out, uint32_t samples) {
  constexpr uint32_t run_length = 64;  // one step of the tremolo
  while (samples) {
    const uint32_t counter = eg_counter_;
    const uint32_t to_next_step = run_length - (counter & (run_length - 1));
    const uint32_t n = to_next_step < samples ? to_next_step : samples;
    // The low-frequency oscillators: tremolo a triangle of 210 steps of 64 samples (3.7 Hz),
    // 4.8 dB deep or 1 dB; vibrato eight steps of 1024 samples (6.1 Hz), 14 cents or 7.
    const uint32_t tremolo_step =
        tremolo_position_ < 105 ? tremolo_position_ : 209u - tremolo_position_;
    const uint32_t tremolo = tremolo_step >> ((regBD_ & 0x80) ? 2 : 4);
    const bool rhythm = regBD_ & 0x20;
    int32_t mix[run_length] = {};

    const uint32_t melodic = rhythm ? 6 : 9;
    for (uint32_t c = 0; c < melodic; ++c) {
      const Channel ch = ch_[c];
      Operator mod = op_[modulator_of[c]];
      Operator car = op_[modulator_of[c] + 3];
      const uint32_t mod_wave = waveform_select_ ? mod.regE0 : 0;
      const uint32_t car_wave = waveform_select_ ? car.regE0 : 0;
      for (uint32_t i = 0; i < n; ++i) {
        step_envelope(mod, counter + i);
        step_envelope(car, counter + i);
        const int32_t m =
            output(mod, (mod.phase >> 9) + feedback(mod, ch.feedback), mod_wave, tremolo);
        const int32_t k =
            output(car, (car.phase >> 9) + (ch.additive ? 0 : static_cast<uint32_t>(m)), car_wave,
                   tremolo);
        mix[i] += ch.additive ? m + k : k;
      }
      op_[modulator_of[c]] = mod;
      op_[modulator_of[c] + 3] = car;
    }

    if (rhythm) {
      const Channel bd = ch_[6];
      Operator ops[6] = {op_[bass_drum_modulator],
                         op_[bass_drum_carrier],
                         op_[hi_hat],
                         op_[snare],
                         op_[tom],
                         op_[cymbal]};
      Operator &mod = ops[0], &car = ops[1], &hh = ops[2], &sd = ops[3], &tt = ops[4], &tc = ops[5];
      uint32_t wave[6];
      for (int k = 0; k < 6; ++k) wave[k] = waveform_select_ ? ops[k].regE0 : 0;
      uint32_t noise = noise_;
      for (uint32_t i = 0; i < n; ++i) {
        for (Operator& op : ops) step_envelope(op, counter + i);
        // The bass drum is channel 6 as a melody channel would be, its carrier alone heard
        // whether C6h says FM or additive.
        const int32_t m =
            output(mod, (mod.phase >> 9) + feedback(mod, bd.feedback), wave[0], tremolo);
        const int32_t k = output(
            car, (car.phase >> 9) + (bd.additive ? 0 : static_cast<uint32_t>(m)), wave[1], tremolo);
        // The hi-hat, snare and cymbal take their phases from bits of the hi-hat's and cymbal's
        // phase generators and the noise; the tom is a plain operator.
        const uint32_t h = hh.phase >> 9, t = tc.phase >> 9;
        const uint32_t bit = noise & 1;
        const uint32_t ring = (((h >> 2) ^ (h >> 7)) | (h >> 3) | ((t >> 3) ^ (t >> 5))) & 1;
        const uint32_t hh_phase = (ring << 9) | ((ring ^ bit) ? 0xD0 : 0x34);
        const uint32_t sd_phase = (((h >> 8) & 1) << 9) | ((((h >> 8) ^ bit) & 1) << 8);
        const uint32_t tc_phase = (ring << 9) | 0x100;
        const int32_t drums =
            output(hh, hh_phase, wave[2], tremolo) + output(sd, sd_phase, wave[3], tremolo) +
            output(tt, tt.phase >> 9, wave[4], tremolo) + output(tc, tc_phase, wave[5], tremolo);
        mix[i] += 2 * (k + drums);  // the rhythm section counts twice in the chip's sum
        noise = (noise >> 1) | (((noise ^ (noise >> 14)) & 1) << 22);
      }
      op_[bass_drum_modulator] = mod;
      op_[bass_drum_carrier] = car;
      op_[hi_hat] = hh;
      op_[snare] = sd;
      op_[tom] = tt;
      op_[cymbal] = tc;
      noise_ = noise;
    } else {
      for (uint32_t i = 0; i < n; ++i)
        noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22);
    }

    if (out) {
      for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(mix[i] > 32767 ? 32767 : mix[i] < -32768 ? -32768 : mix[i]);
      out += n;
    }
    for (uint32_t i = 0; i < n; ++i) tick_timers();
    eg_counter_ += n;
    samples -= n;
    if ((eg_counter_ & 63) == 0 && ++tremolo_position_ == 210) tremolo_position_ = 0;
    if ((eg_counter_ & 1023) == 0) {
      vibrato_position_ = (vibrato_position_ + 1) & 7;
      for (uint32_t i = 0; i < opl2_operators; ++i)
        if (op_[i].reg20 & 0x40) update_increment(i);
    }
  }
}

}  // namespace vpc
