// encode_png, decode_png and force_png_opaque on libpng. libpng reports errors by longjmp: the
// functions that call it keep every object with a destructor outside the jumped-over frames.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "dovuzeruro/export/texture.hpp"

namespace dovuzeruro::model_export {
namespace {

struct PngState {
  char message[256] = "libpng error";
};

void on_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text != nullptr ? text : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings change nothing in the result

struct WriteTarget {
  std::vector<std::uint8_t>* out;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    target->out->insert(target->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

struct ReadSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (source->size - source->at < length) png_error(png, "PNG data cut short");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

// Returns false with the message in state; `out` holds the PNG otherwise.
bool encode(const RgbaImage& image, std::vector<std::uint8_t>& out, PngState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  WriteTarget target{&out};
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &target, write_bytes, flush_nothing);
  // libpng's adaptive filters and Z_FILTERED stay, one zlib level below its default: on decoded textures
  // and baked camouflages level 6 takes 1.6 to 2.3 times a plain level-6 deflate of the rows, level 5
  // about as long as that deflate, for files 2.5 to 5 percent larger.
  png_set_compression_level(png, 5);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + y * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Decodes into `image`, whose buffer is sized only after the header passed the limits.
bool decode(std::span<const std::uint8_t> bytes, const PngLimits& limits, RgbaImage& image, PngState& state) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    std::snprintf(state.message, sizeof state.message, "not a PNG signature");
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  ReadSource source{bytes.data(), bytes.size(), 0};
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, limits.max_width, limits.max_height);
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(std::min<std::uint64_t>(limits.max_bytes, 64 << 20)));
  png_set_read_fn(png, &source, read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int bit_depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
  if (std::uint64_t{width} * height * 4 > limits.max_bytes) png_error(png, "image exceeds the memory limit");
  if (bit_depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");
  image.width = width;
  image.height = height;
  // The one allocation of the decode, bounded by the limits checked above. No jump may leave a
  // catch block, so the failure is noted first.
  bool allocated = true;
  try {
    image.rgba.resize(std::size_t{width} * height * 4);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.rgba.data() + std::size_t{y} * width * 4, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

krev_core::ErrorReport encode_error(std::string text) {
  TextureError error{TextureError::Kind::PngEncode, std::move(text)};
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return std::unexpected(encode_error("image has no pixels"));
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(encode_error("pixel buffer does not match the image size"));
  }
  std::vector<std::uint8_t> out;
  PngState state;
  if (!encode(image, out, state)) return std::unexpected(encode_error(state.message));
  return out;
}

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png, PngLimits limits) {
  RgbaImage image;
  PngState state;
  if (!decode(png, limits, image, state)) return std::unexpected(std::string(state.message));
  return image;
}

void force_png_opaque(std::vector<std::uint8_t>& png) {
  auto image = decode_png(png);
  if (!image) return;
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
  auto encoded = encode_png(*image);
  if (encoded) png = std::move(*encoded);
}

}  // namespace dovuzeruro::model_export
