// A screenshot as an indexed PNG at the 4:3 size, the palette the DAC held.

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/sink.h"
#include "headless/png.h"

namespace capture {
namespace {

void report_png_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

bool encode(std::FILE* file, const Geometry& geometry, const std::vector<uint8_t>& indices,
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
  png_init_io(png, file);
  png_set_IHDR(png, info, geometry.width, geometry.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[256];
  for (int entry = 0; entry < 256; ++entry) {
    palette[entry] = {headless::widen_six_bits(dac[entry * 3]),
                      headless::widen_six_bits(dac[entry * 3 + 1]),
                      headless::widen_six_bits(dac[entry * 3 + 2])};
  }
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (uint32_t row = 0; row < geometry.height; ++row) {
    png_write_row(png, indices.data() + std::size_t{row} * geometry.width);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture, uint32_t scale,
               std::string& error) {
  Frame frame(image_geometry(scale));
  const Geometry& geometry = frame.geometry();
  std::vector<uint8_t> indices(std::size_t{geometry.width} * geometry.height);
  frame.upscaler_for(picture).indices(picture.indices, indices.data(), geometry.width);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bool written = encode(file, geometry, indices, picture.dac, error);
  if ((std::fflush(file) != 0 || std::ferror(file)) && written) {
    error = path + ": " + std::strerror(errno);
    written = false;
  }
  if (std::fclose(file) != 0 && written) {
    error = path + ": " + std::strerror(errno);
    written = false;
  }
  return written;
}

}  // namespace capture
