// --record's .wav: the chip's samples as they come, in a plain RIFF file whose two sizes are
// filled in once the last sample is known.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hosts/capture/sink.h"
#include "vpc/opl2.h"

namespace capture {
namespace {

constexpr uint32_t header_bytes = 44;

// The low byte goes first, as RIFF wants it, whatever the host's own byte order.
void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, value >> 16);
}

// The canonical 44 bytes: RIFF, a 16-byte fmt chunk for PCM, and the data chunk's head.
void wav_header(uint32_t data_bytes, uint8_t (&header)[header_bytes]) {
  constexpr uint32_t channels = 1;
  constexpr uint32_t bits = 16;
  constexpr uint32_t block = channels * bits / 8;
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, 8 bytes: no samples give 36, 1000 data
  // bytes give 1036.
  put32(header + 4, header_bytes - 8 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, channels);
  put32(header + 24, vpc::opl2_rate_hz);
  put32(header + 28, vpc::opl2_rate_hz * block);
  put16(header + 32, block);
  put16(header + 34, bits);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, data_bytes);
}

// The calls run open, sound as often as needed, finish. The header goes out first with no data
// counted, holding its 44 bytes; samples gather in memory and are appended in blocks, and finish
// writes the header again with the real sizes. The file is only borrowed and must outlive the
// sink.
class WavSink final : public Sink {
 public:
  explicit WavSink(support::OutputFile& file) : file_(file) {}

  bool open(std::string& error) {
    uint8_t header[header_bytes];
    wav_header(0, header);
    return file_.write(header, sizeof header) || fail(error);
  }

  bool add(const vpc::PictureView&, std::string&) override { return true; }

  bool sound(const int16_t* samples, uint32_t count, std::string& error) override {
    // The sum is taken in 64 bits, so it cannot wrap, and a refused call leaves the count and the
    // buffer as they were.
    if (samples_ + count > wav_max_samples) {
      error = file_.path() + ": longer than a .wav can hold";
      return false;
    }
    samples_ += count;
    for (uint32_t i = 0; i < count; ++i) {
      // The bytes are split from the unsigned value: -2 becomes FFFEh and is stored as FE FF.
      const auto sample = static_cast<uint16_t>(samples[i]);
      bytes_.push_back(static_cast<uint8_t>(sample));
      bytes_.push_back(static_cast<uint8_t>(sample >> 8));
    }
    return bytes_.size() < flush_bytes || flush(error);
  }

  bool finish(std::string& error) override {
    if (!flush(error)) return false;
    uint8_t header[header_bytes];
    wav_header(static_cast<uint32_t>(samples_ * 2), header);
    // Writing at offset 0 replaces the first header; the samples must be flushed before this.
    const ssize_t written = pwrite(file_.fd(), header, sizeof header, 0);
    if (written != static_cast<ssize_t>(sizeof header)) {
      // A short write sets no errno, so fail would report a stale one.
      if (written >= 0) errno = EIO;
      return fail(error);
    }
    return true;
  }

 private:
  static constexpr std::size_t flush_bytes = 1 << 16;

  bool flush(std::string& error) {
    const bool written = file_.write(bytes_.data(), bytes_.size());
    bytes_.clear();
    return written || fail(error);
  }

  // Reads errno, so it must run before another call can change it.
  bool fail(std::string& error) {
    error = file_.path() + ": " + std::strerror(errno);
    return false;
  }

  support::OutputFile& file_;
  uint64_t samples_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Sink> open_wav(support::OutputFile& file, std::string& error) {
  auto sink = std::make_unique<WavSink>(file);
  if (!sink->open(error)) return nullptr;
  return sink;
}

}  // namespace capture
