#include "support/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "vpc/opl2.h"

namespace support {

void Resampler::Free::operator()(SwrContext* context) const {
  swr_free(&context);
}

bool Resampler::open(uint32_t to_rate, SampleFormat format, std::string& error) {
  to_rate_ = to_rate;
  format_ = format;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* context = nullptr;
  const AVSampleFormat out_format =
      format == SampleFormat::s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
  int result =
      swr_alloc_set_opts2(&context, &mono, out_format, static_cast<int>(to_rate), &mono,
                          AV_SAMPLE_FMT_S16, static_cast<int>(vpc::opl2_rate_hz), 0, nullptr);
  if (result >= 0) result = swr_init(context);
  context_.reset(context);
  if (result < 0) {
    char why[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, why, sizeof why);
    error = std::string("cannot resample the sound: ") + why;
    context_.reset();
    return false;
  }
  return true;
}

void Resampler::convert(const uint8_t* in, int count, std::vector<uint8_t>& out) {
  if (!context_) return;
  const int room = swr_get_out_samples(context_.get(), count);
  if (room <= 0) return;
  const size_t at = out.size();
  out.resize(at + size_t(room) * bytes_per_sample());
  uint8_t* to = out.data() + at;
  const int made = swr_convert(context_.get(), &to, room, in ? &in : nullptr, count);
  out.resize(at + size_t(made > 0 ? made : 0) * bytes_per_sample());
}

void Resampler::push(const int16_t* samples, uint32_t count, std::vector<uint8_t>& out) {
  convert(reinterpret_cast<const uint8_t*>(samples), static_cast<int>(count), out);
}

void Resampler::finish(std::vector<uint8_t>& out) {
  convert(nullptr, 0, out);
  context_.reset();
}

}  // namespace support
