/*
 * Encodes an RGB picture into a PNG held in memory, driving libpng through its C callbacks. The
 * picture's size is checked first; then libpng hands its output to a callback that appends it to
 * the result vector. A libpng error stores its message in the state shared by the callbacks and
 * jumps back to the setjmp point, where the writer is destroyed and the message becomes the
 * returned error.
 */
#include "png_writer.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace krev_minimap_renderer::video {

namespace {

struct WriteState {
  std::vector<std::uint8_t>* out;
  std::string error;
};

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + length);
}

void ignore_flush(png_structp) {}

// Must not return, as libpng expects its error handler to leave by a jump. The message is copied
// first because its text belongs to libpng.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  state->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbImage& image) {
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(image.width) * 3;
  // The zero tests come first, as a width of 0 would divide by zero. Dividing instead of
  // multiplying cannot overflow: at width 2 a row takes 6 bytes, so 17 bytes hold 2 whole rows and
  // a height of 3 is refused.
  if (image.width == 0 || image.height == 0 || image.data.size() / row_bytes < image.height) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  std::vector<std::uint8_t> out;
  WriteState state{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return std::unexpected(std::string("cannot create PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot create PNG writer"));
  }
  // Nothing below owns a C++ object that a longjmp could skip.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(state.error.empty() ? std::string("PNG encoding failed") : state.error);
  }
  png_set_write_fn(png, &state, append, ignore_flush);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.data.data() + y * row_bytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace krev_minimap_renderer::video
