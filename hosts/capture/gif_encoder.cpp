// Animated GIF: every second picture, indexed exactly as the VGA held it, with the DAC as the
// palette (a frame carries its own table only when the palette has changed, as in the fade).
// A picture larger than the GIF (the end screen at --scale 1) is area-averaged, and its own
// table is then exactly the colours that gives: for grey text on black, a few dozen greys.

#include "hosts/capture/gif.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace capture {
namespace {

// GIF's LZW: variable-width codes from 9 to 12 bits, packed from the low bit up.
class Lzw {
 public:
  void encode(const uint8_t* pixels, std::size_t count, std::vector<uint8_t>& out) {
    out_ = &out;
    bits_ = 0;
    pending_ = 0;
    reset();
    emit(clear_code);
    uint32_t prefix = pixels[0];
    for (std::size_t i = 1; i < count; ++i) {
      const uint32_t key = (prefix << 8) | pixels[i];
      uint32_t slot = hash(key);
      while (table_[slot].code != 0 && table_[slot].key != key) slot = (slot + 1) & (slots - 1);
      if (table_[slot].code != 0) {
        prefix = table_[slot].code;
        continue;
      }
      emit(prefix);
      // A decoder learns each new string one code later than we make it, so the codes widen
      // when the table is full at the old width before this string is added.
      if (next_code_ == (1u << code_bits_) && code_bits_ < 12) ++code_bits_;
      if (next_code_ < max_codes) {
        table_[slot] = {key, static_cast<uint16_t>(next_code_)};
        ++next_code_;
      } else {
        emit(clear_code);
        reset();
      }
      prefix = pixels[i];
    }
    emit(prefix);
    emit(end_code);
    if (bits_ > 0) out.push_back(static_cast<uint8_t>(pending_));
  }

 private:
  static constexpr uint32_t clear_code = 256;
  static constexpr uint32_t end_code = 257;
  static constexpr uint32_t max_codes = 4096;
  static constexpr uint32_t slots = 8192;  // twice the codes, so probes stay short

  struct Entry {
    uint32_t key;
    uint16_t code;  // 0: empty (no string ever gets code 0)
  };

  static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

  void reset() {
    std::memset(table_, 0, sizeof table_);
    next_code_ = end_code + 1;
    code_bits_ = 9;
  }

  void emit(uint32_t code) {
    pending_ |= code << bits_;
    bits_ += code_bits_;
    while (bits_ >= 8) {
      out_->push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      bits_ -= 8;
    }
  }

  Entry table_[slots];
  uint32_t next_code_ = 0;
  uint32_t code_bits_ = 9;
  std::vector<uint8_t>* out_ = nullptr;
  uint32_t pending_ = 0;
  uint32_t bits_ = 0;
};

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_palette(std::vector<uint8_t>& out, const uint8_t* palette) {
  out.insert(out.end(), palette, palette + 256 * 3);
}

// The colours of a filtered picture as a palette of its own and indices into it; false when
// there are more than a GIF holds.
bool index_exactly(const std::vector<uint32_t>& rgb, uint8_t* palette, uint8_t* indices) {
  std::vector<uint32_t> colours(rgb);
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  if (colours.size() > 256) return false;
  std::memset(palette, 0, 256 * 3);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    palette[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
    palette[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
    palette[3 * i + 2] = static_cast<uint8_t>(colours[i]);
  }
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    indices[i] = static_cast<uint8_t>(std::lower_bound(colours.begin(), colours.end(), rgb[i]) -
                                      colours.begin());
  }
  return true;
}

}  // namespace

// Lzw's table is large, so the encoder keeps it out of line.
struct GifEncoder::Codes {
  Lzw lzw;
};

GifEncoder::GifEncoder(uint32_t scale, std::string comment)
    : frame_(image_geometry(scale)),
      comment_(std::move(comment)),
      codes_(std::make_unique<Codes>()) {
  indices_.resize(std::size_t{frame_.geometry().width} * frame_.geometry().height);
}

GifEncoder::~GifEncoder() = default;

void GifEncoder::add(const vpc::PictureView& picture, std::vector<uint8_t>& out) {
  const uint64_t number = pictures_++;
  if (number % gif_picture_step != 0) return;
  flush(number, out);
  const bool first = number == 0;
  // Should a filtered picture have more colours than a GIF holds, its pixels are taken as
  // they are, the nearest of each.
  if (!frame_.shrinks(picture) ||
      !index_exactly(frame_.filtered(picture), palette_, indices_.data())) {
    frame_.upscaler_for(picture).indices(picture.indices, indices_.data(), frame_.geometry().width);
    for (int i = 0; i < 256 * 3; ++i) palette_[i] = vpc::widen_six_bits(picture.dac[i]);
  }
  if (first) {
    // Header, the screen with the first palette as the global one, then loop for ever.
    for (char c : {'G', 'I', 'F', '8', '9', 'a'}) out.push_back(static_cast<uint8_t>(c));
    put16(out, frame_.geometry().width);
    put16(out, frame_.geometry().height);
    for (uint8_t b : {0xf7, 0x00, 0x00}) out.push_back(b);  // a global table of 256 entries
    put_palette(out, palette_);
    std::memcpy(global_palette_, palette_, sizeof palette_);
    for (uint8_t b : {0x21, 0xff, 0x0b}) out.push_back(b);
    for (char c : {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}) {
      out.push_back(static_cast<uint8_t>(c));
    }
    for (uint8_t b : {0x03, 0x01, 0x00, 0x00, 0x00}) out.push_back(b);  // loop for ever
    if (!comment_.empty()) {
      // A comment extension: what viewers and file lists show as the GIF's description.
      out.push_back(0x21);
      out.push_back(0xfe);
      for (std::size_t at = 0; at < comment_.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, comment_.size() - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), comment_.begin() + at, comment_.begin() + at + length);
      }
      out.push_back(0);
    }
  }
  image_.clear();
  image_.push_back(0x2c);
  put16(image_, 0);
  put16(image_, 0);
  put16(image_, frame_.geometry().width);
  put16(image_, frame_.geometry().height);
  const bool local = std::memcmp(palette_, global_palette_, sizeof palette_) != 0;
  image_.push_back(local ? 0x87 : 0x00);
  if (local) put_palette(image_, palette_);
  image_.push_back(8);  // LZW minimum code size
  lzw_bytes_.clear();
  codes_->lzw.encode(indices_.data(), indices_.size(), lzw_bytes_);
  for (std::size_t at = 0; at < lzw_bytes_.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, lzw_bytes_.size() - at);
    image_.push_back(static_cast<uint8_t>(length));
    image_.insert(image_.end(), lzw_bytes_.begin() + at, lzw_bytes_.begin() + at + length);
  }
  image_.push_back(0);
  shown_ = number;
  have_image_ = true;
}

void GifEncoder::finish(std::vector<uint8_t>& out) {
  flush(pictures_, out);
  out.push_back(0x3b);
}

void GifEncoder::flush(uint64_t next, std::vector<uint8_t>& out) {
  if (!have_image_) return;
  have_image_ = false;
  // Never under 2 cs, which browsers would slow down to 10 cs.
  const uint32_t delay = std::max<uint32_t>(2, gif_delay_cs(shown_, next));
  const uint8_t control[] = {
      0x21, 0xf9, 0x04, 0x04, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8),
      0x00, 0x00};
  out.insert(out.end(), control, control + sizeof control);
  out.insert(out.end(), image_.begin(), image_.end());
}

}  // namespace capture
