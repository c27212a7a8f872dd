// --record's .gif: the encoder's bytes written to the file as they come.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/capture/gif.h"
#include "hosts/capture/sink.h"

namespace capture {
namespace {

class GifSink final : public Sink {
 public:
  GifSink(uint32_t scale, const std::string& title) : encoder_(scale, title) {}

  ~GifSink() override {
    if (file_) std::fclose(file_);
  }

  bool open(const std::string& temporary, std::string& error) {
    temporary_ = temporary;
    file_ = std::fopen(temporary.c_str(), "wb");
    if (!file_) return fail(error);
    return true;
  }

  bool add(const vpc::PictureView& picture, std::string& error) override {
    encoder_.add(picture, bytes_);
    return write(error);
  }

  bool finish(std::string& error) override {
    encoder_.finish(bytes_);
    if (!write(error)) return false;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) return fail(error);
    return true;
  }

 private:
  bool write(std::string& error) {
    const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
    bytes_.clear();
    return written || fail(error);
  }

  bool fail(std::string& error) {
    error = temporary_ + ": " + std::strerror(errno);
    return false;
  }

  GifEncoder encoder_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Sink> open_gif(const std::string& temporary, uint32_t scale,
                               const std::string& title, std::string& error) {
  auto sink = std::make_unique<GifSink>(scale, title);
  if (!sink->open(temporary, error)) return nullptr;
  return sink;
}

}  // namespace capture
