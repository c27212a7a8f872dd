#include "support/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vpc/opl2.h"

namespace {

// A second of a 1 kHz tone at the chip's rate, resampled: a second at the new rate, the tone's
// pitch kept, whether pushed in one piece or in uneven ones.
TEST(Resampler, KeepsLengthAndPitch) {
  std::vector<int16_t> tone(vpc::opl2_rate_hz);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = int16_t(8000 * std::sin(2 * M_PI * 1000.0 * double(i) / vpc::opl2_rate_hz));
  }
  struct Case {
    uint32_t rate;
    support::SampleFormat format;
    uint32_t piece;
  };
  for (Case c :
       {Case{48000, support::SampleFormat::s16, 49716},
        Case{48000, support::SampleFormat::f32, 733}, Case{44100, support::SampleFormat::s16, 1}}) {
    SCOPED_TRACE(c.rate);
    support::Resampler resampler;
    std::string error;
    ASSERT_TRUE(resampler.open(c.rate, c.format, error)) << error;
    std::vector<uint8_t> out;
    for (size_t at = 0; at < tone.size(); at += c.piece) {
      const uint32_t count = uint32_t(std::min<size_t>(c.piece, tone.size() - at));
      resampler.push(tone.data() + at, count, out);
    }
    resampler.finish(out);
    const size_t samples = out.size() / resampler.bytes_per_sample();
    EXPECT_NEAR(double(samples), c.rate, 2);
    std::vector<double> values(samples);
    for (size_t i = 0; i < samples; ++i) {
      if (c.format == support::SampleFormat::s16) {
        int16_t v;
        std::memcpy(&v, out.data() + 2 * i, 2);
        values[i] = v;
      } else {
        float v;
        std::memcpy(&v, out.data() + 4 * i, 4);
        values[i] = v * 32768.0;
      }
    }
    int rises = 0;
    for (size_t i = 1; i < samples; ++i) rises += values[i - 1] < 0 && values[i] >= 0;
    EXPECT_NEAR(rises, 1000, 1);
  }
}

}  // namespace
