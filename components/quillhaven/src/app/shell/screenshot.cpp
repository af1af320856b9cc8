/*
 * Writes a tightly packed 8-bit RGBA picture to a PNG file through libpng, reporting failure by
 * returning false with a message in `error`.
 */
#include "quillhaven/app/shell/screenshot.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace quillhaven::app::shell {

bool save_png(const Screenshot& shot, const std::filesystem::path& path, std::string& error) {
  // Guards the row pointers below: a 2 by 3 picture must hold exactly 24 bytes. Widening before
  // multiplying keeps the product out of int arithmetic.
  if (shot.width <= 0 || shot.height <= 0 ||
      shot.rgba.size() != static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 4) {
    error = "empty screenshot";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = "cannot write " + path.string();
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Also reached when `png` itself is null, which the destroy call accepts.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot start the PNG writer";
    return false;
  }
  // With no error handler given, libpng reports errors by jumping back here, so this must precede
  // the writing calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "PNG encoding failed";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Bytes per row: at width 3, row 2 starts at byte 24.
  const auto row = static_cast<std::size_t>(shot.width) * 4;
  for (int y = 0; y < shot.height; ++y) {
    png_write_row(png, shot.rgba.data() + row * static_cast<std::size_t>(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace quillhaven::app::shell
