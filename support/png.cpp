#include "support/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/message.h"
#include "support/output_file.h"
#include "support/upscale.h"
#include "vpc/picture.h"

namespace support {
namespace {

void report_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// A frame's PNG is a few kilobytes that libpng hands over in many small pieces: kept here and
// written with one call.
void keep_bytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* kept = static_cast<std::string*>(png_get_io_ptr(png));
  kept->append(reinterpret_cast<const char*>(bytes), count);
}

void nothing_to_flush(png_structp) {}

bool encode(std::string& encoded, uint32_t width, uint32_t height, const uint8_t* indices,
            const uint8_t* dac, std::string& error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, report_png_error, ignore_png_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &encoded, keep_bytes, nothing_to_flush);
  // Many small frames: speed matters more than the last few per cent of size.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);  // runs of background dominate every frame
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  uint32_t rgb[256];
  vpc::dac_to_rgb(dac, rgb);
  png_color palette[256];
  for (int entry = 0; entry < 256; ++entry) {
    palette[entry] = {static_cast<png_byte>(rgb[entry] >> 16),
                      static_cast<png_byte>(rgb[entry] >> 8), static_cast<png_byte>(rgb[entry])};
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (uint32_t row = 0; row < height; ++row)
    png_write_row(png, indices + std::size_t{row} * width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_indexed_png(const std::string& path, uint32_t width, uint32_t height,
                       const uint8_t* indices, const uint8_t* dac, std::string& error) {
  std::string encoded;
  if (!encode(encoded, width, height, indices, dac, error)) return false;
  OutputFile file;
  if (!file.create(path, error)) return false;
  if (!file.write(encoded.data(), encoded.size())) {
    error = cannot("write", path, errno);
    return false;  // the file removes its temporary
  }
  return file.commit(error);
}

bool write_frame_png(const std::string& path, const uint8_t* indices, const uint8_t* dac,
                     std::string& error) {
  return write_indexed_png(path, vpc::screen_width, vpc::screen_height, indices, dac, error);
}

bool write_four_by_three_png(const std::string& path, const vpc::PictureView& picture,
                             uint32_t scale, std::string& error) {
  const Size size = four_by_three(scale);
  std::vector<uint8_t> indices(std::size_t{size.width} * size.height);
  Upscaler(picture.width, picture.height, size.width, size.height)
      .indices(picture.indices, indices.data(), size.width);
  return write_indexed_png(path, size.width, size.height, indices.data(), picture.dac, error);
}

}  // namespace support
