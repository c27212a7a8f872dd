#pragma once

// The AdLib's chip, a YM3812 (OPL2), as register writes in and samples out: nine channels of two
// operators, the four waveforms, the envelope generator with its rates and key scaling, tremolo,
// vibrato, feedback, FM and additive connection, the rhythm mode's five instruments, and the two
// timers with the status register that software reads to find an AdLib.
//
// Freestanding like the rest of the virtual PC (no heap, no libc, no libm at run time): the sine
// and exponent tables are computed by the compiler.
//
// Time is samples. The chip runs at its own rate, its 3.579545 MHz clock over 72, 49,716 a second;
// generate() makes that many samples and everything in the chip moves with them, the timers too.
// A timer 1 tick (80 us) is 4 samples, a timer 2 tick (320 us) 16. A host that needs time to pass
// without sound (waiting out an AdLib test, say) calls advance(), which moves the chip exactly as
// generate() would and drops the samples.

#include <cstdint>

namespace vpc {

constexpr uint32_t opl2_rate_hz = 49716;
constexpr uint32_t opl2_channels = 9;
constexpr uint32_t opl2_operators = 18;

class Opl2 {
 public:
  constexpr Opl2() = default;

  // The chip as at power on: every register 0, every envelope silent, the timers stopped.
  void reset();

  // A write to the data port (389h) after the address port (388h) took reg.
  void write(uint8_t reg, uint8_t value);

  // Mono samples, the sum of the nine channels as the chip's DAC takes it (one operator at full
  // level swings about +-4084), clipped to 16 bits.
  void generate(int16_t* out, uint32_t samples);

  // Time passes as in generate(), with the samples thrown away.
  void advance(uint32_t samples);

  // The status port (388h read): bit 7 an unmasked timer has overflowed, bit 6 timer 1, bit 5
  // timer 2. The low five bits read 0.
  uint8_t status() const;

 private:
  enum class Stage : uint8_t { attack, decay, sustain, release };

  struct Operator {
    uint32_t phase = 0;      // 19 bits, of which the top 10 index the wave
    uint32_t increment = 0;  // per sample, with vibrato as it stands
    int32_t out = 0;         // the last two outputs, for feedback
    int32_t previous_out = 0;
    uint16_t envelope = 511;  // attenuation in steps of 0.1875 dB; 511 is silence
    uint16_t level = 0;       // total level and key scaling, the same steps
    Stage stage = Stage::release;
    bool keyed_by_channel = false;
    bool keyed_by_rhythm = false;
    uint8_t reg20 = 0, reg40 = 0, reg60 = 0, reg80 = 0, regE0 = 0;
    uint8_t key_scale = 0;  // the rate offset KSR gives, 0 to 15
    // Effective rates, 0 to 63, for attack, decay, sustain (0 for a sustaining envelope: it
    // holds) and release.
    uint8_t rate[4] = {};
    uint16_t sustain_level = 0;  // where decay ends, in envelope steps
  };

  struct Channel {
    uint16_t fnum = 0;  // 10 bits
    uint8_t block = 0;
    bool key = false;
    uint8_t feedback = 0;  // 0 to 7
    bool additive = false;
  };

  void generate_or_advance(int16_t* out, uint32_t samples);
  static void step_envelope(Operator& op, uint32_t counter);
  static int32_t output(Operator& op, uint32_t phase, uint32_t wave, uint32_t tremolo);
  static uint32_t feedback(const Operator& op, uint32_t shift);
  void update_operator(uint32_t op);
  void update_increment(uint32_t op);
  void update_channel(uint32_t ch);
  void key(uint32_t op, bool on_by_channel, bool on_by_rhythm);
  void tick_timers();

  Operator op_[opl2_operators] = {};
  Channel ch_[opl2_channels] = {};
  bool waveform_select_ = false;   // 01h bit 5
  bool note_select_ = false;       // 08h bit 6
  uint8_t regBD_ = 0;              // depths, rhythm mode and its keys
  uint32_t eg_counter_ = 0;        // the envelope generator's clock, one count a sample
  uint16_t tremolo_position_ = 0;  // 0 to 209, one step every 64 samples
  uint8_t vibrato_position_ = 0;   // 0 to 7, one step every 1024 samples
  uint32_t noise_ = 1;             // the rhythm instruments' 23-bit shift register
  uint8_t timer_reload_[2] = {};   // 02h and 03h
  uint8_t timer_count_[2] = {};
  bool timer_running_[2] = {};
  bool timer_masked_[2] = {};
  uint8_t status_ = 0;
  uint8_t timer_phase_ = 0;  // samples since the last timer 1 tick, in 16 for timer 2
};

}  // namespace vpc
