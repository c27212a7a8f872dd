// Video through FFmpeg's libraries: lossless H.264 in Matroska, H.264 in MP4, VP9 in WebM; and
// with a tune, its sound beside it: FLAC, AAC, Opus.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "hosts/capture/frame.h"
#include "hosts/capture/sink.h"
#include "support/resampler.h"
#include "vpc/opl2.h"

namespace capture {
namespace {

std::string describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Encoding {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
};

Encoding encoding_for(Format format) {
  switch (format) {
    case Format::mp4:
      return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case Format::webm:
      return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    default:
      // Lossless H.264 on the 8-bit RGB the DAC widens to: it decodes to the same bytes, and
      // encodes four times as fast as FFV1 into half the size.
      return {"matroska", "libx264rgb", AV_PIX_FMT_BGR0};
  }
}

void set_codec_options(Format format, AVCodecContext* codec) {
  switch (format) {
    case Format::mp4:
      // Stars are single pixels on black: a low CRF keeps them from smearing. Hundreds of them
      // moving make every frame costly; slower presets take twice as long for a smaller file.
      av_opt_set(codec->priv_data, "preset", "superfast", 0);
      av_opt_set(codec->priv_data, "crf", "16", 0);
      break;
    case Format::webm:
      // VP9's good-quality modes take ten times as long for a picture that is mostly black.
      av_opt_set(codec->priv_data, "crf", "24", 0);
      av_opt_set(codec->priv_data, "deadline", "realtime", 0);
      av_opt_set(codec->priv_data, "cpu-used", "8", 0);
      av_opt_set(codec->priv_data, "row-mt", "1", 0);
      codec->bit_rate = 0;
      break;
    default:
      av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
      av_opt_set(codec->priv_data, "qp", "0", 0);
      break;
  }
}

struct SoundEncoding {
  const char* encoder;
  uint32_t rate;
  AVSampleFormat samples;
  int64_t bit_rate;  // 0 where it is lossless
};

SoundEncoding sound_encoding_for(Format format) {
  switch (format) {
    // Both codecs take 48 kHz, not the chip's own rate.
    case Format::mp4:
      return {"aac", 48000, AV_SAMPLE_FMT_FLTP, 128000};
    case Format::webm:
      return {"libopus", 48000, AV_SAMPLE_FMT_S16, 96000};
    default:
      // FLAC holds any rate: the chip's samples exactly as it made them.
      return {"flac", vpc::opl2_rate_hz, AV_SAMPLE_FMT_S16, 0};
  }
}

class VideoSink final : public Sink {
 public:
  explicit VideoSink(Format format, uint32_t scale)
      : format_(format), frame_(video_geometry(scale)) {}

  ~VideoSink() override {
    if (output_ && output_->pb) avio_closep(&output_->pb);
    avformat_free_context(output_);
    avcodec_free_context(&codec_);
    avcodec_free_context(&sound_codec_);
    av_frame_free(&sound_frame_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    sws_freeContext(convert_);
  }

  bool open(const std::string& temporary, const std::string& title, bool with_sound,
            std::string& error) {
    const Geometry& geometry = frame_.geometry();
    Encoding encoding = encoding_for(format_);
    int code = avformat_alloc_output_context2(&output_, nullptr, encoding.muxer, temporary.c_str());
    if (code < 0) return fail(error, "no FFmpeg muxer for " + std::string(encoding.muxer), code);
    // The name a player shows for the file: the board's title.
    code = av_dict_set(&output_->metadata, "title", title.c_str(), 0);
    if (code < 0) return fail(error, "FFmpeg", code);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoding.encoder);
    if (!encoder) {
      error = std::string("this FFmpeg has no ") + encoding.encoder + " encoder";
      return false;
    }
    codec_ = avcodec_alloc_context3(encoder);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !packet_) return fail(error, "FFmpeg", AVERROR(ENOMEM));

    const AVRational rate{static_cast<int>(frame_rate.num), static_cast<int>(frame_rate.den)};
    const AVRational aspect{static_cast<int>(geometry.sample_aspect.num),
                            static_cast<int>(geometry.sample_aspect.den)};
    codec_->width = static_cast<int>(geometry.width);
    codec_->height = static_cast<int>(geometry.height);
    codec_->pix_fmt = encoding.pixels;
    codec_->time_base = av_inv_q(rate);  // one tick per retrace
    codec_->framerate = rate;
    codec_->sample_aspect_ratio = aspect;
    codec_->gop_size = 70;
    if (encoding.pixels == AV_PIX_FMT_YUV420P) {
      codec_->color_range = AVCOL_RANGE_MPEG;
      codec_->colorspace = AVCOL_SPC_BT709;
      codec_->color_primaries = AVCOL_PRI_BT709;
      codec_->color_trc = AVCOL_TRC_BT709;
      // swscale puts each chroma sample in the middle of its 2 x 2 pixels; at an even scale
      // that is one VGA pixel, so the colour stays inside it.
      codec_->chroma_sample_location = AVCHROMA_LOC_CENTER;
    }
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
      codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    set_codec_options(format_, codec_);
    code = avcodec_open2(codec_, encoder, nullptr);
    if (code < 0) return fail(error, encoding.encoder, code);

    stream_ = avformat_new_stream(output_, nullptr);
    if (!stream_) return fail(error, "FFmpeg", AVERROR(ENOMEM));
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    stream_->r_frame_rate = rate;
    stream_->sample_aspect_ratio = aspect;
    code = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (code < 0) return fail(error, "FFmpeg", code);

    picture_->format = codec_->pix_fmt;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    code = av_frame_get_buffer(picture_, 0);
    if (code < 0) return fail(error, "FFmpeg", code);
    if (encoding.pixels != AV_PIX_FMT_BGR0) {
      rgb_.resize(std::size_t{geometry.width} * geometry.height * 4);
      convert_ = sws_getContext(codec_->width, codec_->height, AV_PIX_FMT_BGR0, codec_->width,
                                codec_->height, encoding.pixels,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
      if (!convert_) return fail(error, "swscale", AVERROR(EINVAL));
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }

    if (with_sound && !open_sound(error)) return false;

    code = avio_open(&output_->pb, temporary.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) return fail(error, temporary, code);
    AVDictionary* options = nullptr;
    // A shared MP4 should start playing before it has all arrived.
    if (format_ == Format::mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(output_, &options);
    av_dict_free(&options);
    if (code < 0) return fail(error, temporary, code);
    return true;
  }

  bool add(const vpc::PictureView& picture, std::string& error) override {
    int code = av_frame_make_writable(picture_);
    if (code < 0) return fail(error, "FFmpeg", code);
    const Geometry& geometry = frame_.geometry();
    auto to_bgr0 = [&](uint8_t* out, uint32_t stride) {
      if (frame_.shrinks(picture)) {
        bgr0(frame_.filtered(picture).data(), geometry.width, geometry.height, out, stride);
      } else {
        bgr0(frame_.upscaler_for(picture), picture, out, stride);
      }
    };
    if (convert_) {
      const int stride = static_cast<int>(geometry.width * 4);
      to_bgr0(rgb_.data(), static_cast<uint32_t>(stride));
      const uint8_t* planes[1] = {rgb_.data()};
      sws_scale(convert_, planes, &stride, 0, codec_->height, picture_->data, picture_->linesize);
    } else {
      to_bgr0(picture_->data[0], static_cast<uint32_t>(picture_->linesize[0]));
    }
    picture_->pts = next_pts_++;
    return send(codec_, stream_, picture_, error);
  }

  bool sound(const int16_t* samples, uint32_t count, std::string& error) override {
    if (!sound_codec_) return true;
    if (resampling_) {
      resampler_.push(samples, count, pending_);
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
      pending_.insert(pending_.end(), bytes, bytes + std::size_t{count} * sizeof *samples);
    }
    return send_samples(false, error);
  }

  bool finish(std::string& error) override {
    if (sound_codec_) {
      if (resampling_) resampler_.finish(pending_);
      if (!send_samples(true, error) || !send(sound_codec_, sound_stream_, nullptr, error)) {
        return false;
      }
    }
    if (!send(codec_, stream_, nullptr, error)) return false;
    int code = av_write_trailer(output_);
    if (code < 0) return fail(error, "finishing the file", code);
    code = avio_closep(&output_->pb);
    if (code < 0) return fail(error, "closing the file", code);
    return true;
  }

 private:
  bool fail(std::string& error, const std::string& what, int code) {
    error = what + ": " + describe(code);
    return false;
  }

  bool open_sound(std::string& error) {
    const SoundEncoding encoding = sound_encoding_for(format_);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoding.encoder);
    if (!encoder) {
      error = std::string("this FFmpeg has no ") + encoding.encoder + " encoder";
      return false;
    }
    sound_codec_ = avcodec_alloc_context3(encoder);
    sound_frame_ = av_frame_alloc();
    if (!sound_codec_ || !sound_frame_) return fail(error, "FFmpeg", AVERROR(ENOMEM));
    const int rate = static_cast<int>(encoding.rate);
    sound_codec_->sample_fmt = encoding.samples;
    sound_codec_->sample_rate = rate;
    sound_codec_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    sound_codec_->time_base = AVRational{1, rate};  // one tick per sample
    if (encoding.bit_rate) sound_codec_->bit_rate = encoding.bit_rate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
      sound_codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int code = avcodec_open2(sound_codec_, encoder, nullptr);
    if (code < 0) return fail(error, encoding.encoder, code);
    // The encoder's own frame length, but for FLAC's, which takes any.
    frame_samples_ = sound_codec_->frame_size > 0 ? sound_codec_->frame_size : 4096;

    resampling_ = encoding.rate != vpc::opl2_rate_hz;
    if (resampling_) {
      const support::SampleFormat samples = encoding.samples == AV_SAMPLE_FMT_S16
                                                ? support::SampleFormat::s16
                                                : support::SampleFormat::f32;
      if (!resampler_.open(encoding.rate, samples, error)) return false;
    }
    sample_bytes_ = static_cast<uint32_t>(av_get_bytes_per_sample(encoding.samples));

    sound_stream_ = avformat_new_stream(output_, nullptr);
    if (!sound_stream_) return fail(error, "FFmpeg", AVERROR(ENOMEM));
    sound_stream_->time_base = sound_codec_->time_base;
    code = avcodec_parameters_from_context(sound_stream_->codecpar, sound_codec_);
    if (code < 0) return fail(error, "FFmpeg", code);
    return true;
  }

  // Whole frames of what is pending to the encoder; at the end the rest too, a shorter frame.
  bool send_samples(bool last, std::string& error) {
    const std::size_t frame_bytes = std::size_t(frame_samples_) * sample_bytes_;
    std::size_t at = 0;
    while (pending_.size() - at >= frame_bytes || (last && pending_.size() > at)) {
      const std::size_t bytes = std::min(frame_bytes, pending_.size() - at);
      av_frame_unref(sound_frame_);
      sound_frame_->format = sound_codec_->sample_fmt;
      sound_frame_->sample_rate = sound_codec_->sample_rate;
      sound_frame_->nb_samples = static_cast<int>(bytes / sample_bytes_);
      int code = av_channel_layout_copy(&sound_frame_->ch_layout, &sound_codec_->ch_layout);
      if (code >= 0) code = av_frame_get_buffer(sound_frame_, 0);
      if (code < 0) return fail(error, "FFmpeg", code);
      // Mono: one plane, planar or not.
      std::memcpy(sound_frame_->data[0], pending_.data() + at, bytes);
      sound_frame_->pts = sound_pts_;
      sound_pts_ += sound_frame_->nb_samples;
      at += bytes;
      if (!send(sound_codec_, sound_stream_, sound_frame_, error)) return false;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

  bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) return fail(error, "encoding", code);
    while (true) {
      code = avcodec_receive_packet(codec, packet_);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) return fail(error, "encoding", code);
      // Opus starts with samples its decoder drops, stamped before 0. WebM counts them in the
      // track's codec delay instead, which a player takes off every block's time: stamped
      // from 0, the sound starts with the pictures, which would otherwise be moved later.
      if (codec == sound_codec_ && format_ == Format::webm) {
        packet_->pts += codec->initial_padding;
        packet_->dts += codec->initial_padding;
      }
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      code = av_interleaved_write_frame(output_, packet_);
      if (code < 0) return fail(error, "writing", code);
    }
  }

  Format format_;
  Frame frame_;
  AVFormatContext* output_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* convert_ = nullptr;
  std::vector<uint8_t> rgb_;
  int64_t next_pts_ = 0;

  AVCodecContext* sound_codec_ = nullptr;
  AVStream* sound_stream_ = nullptr;
  AVFrame* sound_frame_ = nullptr;
  support::Resampler resampler_;
  bool resampling_ = false;
  int frame_samples_ = 0;
  uint32_t sample_bytes_ = 0;
  // Samples in the encoder's format, waiting for a whole frame.
  std::vector<uint8_t> pending_;
  int64_t sound_pts_ = 0;
};

}  // namespace

std::unique_ptr<Sink> open_video(Format format, const std::string& temporary, uint32_t scale,
                                 const std::string& title, bool with_sound, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  auto sink = std::make_unique<VideoSink>(format, scale);
  if (!sink->open(temporary, title, with_sound, error)) return nullptr;
  return sink;
}

}  // namespace capture
