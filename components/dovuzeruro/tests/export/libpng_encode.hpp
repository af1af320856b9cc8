#pragma once
// A PNG written by libpng at its default settings (adaptive filters, zlib level 6 with Z_FILTERED): what the
// export's encoder is weighed against in the tests and benchmarks, for its file sizes and its time.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "dovuzeruro/export/texture.hpp"

namespace export_test {

namespace libpng_detail {

inline void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void flush(png_structp) {}

// Kept apart from the caller so that no object with a destructor lives in the frame longjmp leaves.
inline bool write(const dovuzeruro::model_export::RgbaImage& image, std::vector<std::uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + std::size_t{y} * image.width * 4));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace libpng_detail

// Empty when libpng fails.
inline std::vector<std::uint8_t> libpng_encode(const dovuzeruro::model_export::RgbaImage& image) {
  std::vector<std::uint8_t> out;
  if (!libpng_detail::write(image, &out)) out.clear();
  return out;
}

}  // namespace export_test
