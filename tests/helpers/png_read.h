#pragma once

// Reads back an 8-bit indexed PNG as written by the headless dump: the indices as they are and
// the PLTE entries.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct IndexedPng {
  uint32_t width = 0, height = 0;
  int colour_type = -1, bit_depth = 0;
  std::vector<uint8_t> indices;
  std::vector<png_color> palette;
};

inline bool read_indexed_png(const std::string& path, IndexedPng& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colour_type = png_get_color_type(png, info);
    out.bit_depth = png_get_bit_depth(png, info);
    png_bytepp rows = png_get_rows(png, info);
    out.indices.clear();
    for (uint32_t row = 0; row < out.height; ++row) {
      out.indices.insert(out.indices.end(), rows[row], rows[row] + out.width);
    }
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE) {
      out.palette.assign(palette, palette + entries);
    }
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}
