#include "quillhaven/ui/mod_manager/preview_decode.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace quillhaven::ui::mod_manager {

namespace {

// Pixels of a decode in progress; it lives in the caller's frame so a libjpeg error jump skips no destructor.
struct JpegDecode {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  std::jmp_buf jump{};
  jpeg_progress_mgr progress{};
  std::vector<std::uint8_t> rgba;
};

[[noreturn]] void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegDecode*>(info->client_data)->jump, 1); }

void jpeg_quiet(j_common_ptr /*info*/, int /*level*/) {}

// A progressive JPEG may hold any number of scans, each a pass over the whole image; real ones have a few.
void jpeg_limit_scans(j_common_ptr info) {
  constexpr int kMaxScans = 256;
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    jpeg_fail(info);
  }
}

bool is_png(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1A\n"); }
bool is_jpeg(std::string_view bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

bool within(const ImageLimits& limits, std::uint64_t width, std::uint64_t height) {
  const auto side = static_cast<std::uint64_t>(std::max(limits.max_side, 0));
  return width > 0 && height > 0 && width <= side && height <= side;
}

constexpr std::string_view kOutOfBounds = "the image dimensions are out of bounds";
constexpr std::string_view kUndecodable = "the image could not be decoded";

std::expected<DecodedImage, std::string> decode_png(std::string_view bytes, const ImageLimits& limits) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    png_image_free(&image);
    return std::unexpected(std::string(kUndecodable));
  }
  // The header alone has been read: the pixels get no buffer before the size is known to be acceptable.
  if (!within(limits, image.width, image.height)) {
    png_image_free(&image);
    return std::unexpected(std::string(kOutOfBounds));
  }
  image.format = PNG_FORMAT_RGBA;
  DecodedImage out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::unexpected(std::string(kUndecodable));
  }
  return out;
}

// Fills state.rgba; false on any libjpeg error. Only C objects live between the jump and its target.
bool read_jpeg(JpegDecode& state, std::string_view bytes, const ImageLimits& limits, bool& out_of_bounds) {
  auto& info = state.info;
  info.err = jpeg_std_error(&state.error);
  state.error.error_exit = jpeg_fail;
  state.error.emit_message = jpeg_quiet;
  info.client_data = &state;
  if (setjmp(state.jump) != 0) return false;
  jpeg_create_decompress(&info);
  // No scan, table or coefficient buffer may grow past what a picture within the limits needs.
  const auto side = static_cast<long>(std::max(limits.max_side, 1));
  info.mem->max_memory_to_use = std::max(side * side * 8, 16L << 20);
  state.progress.progress_monitor = jpeg_limit_scans;
  info.progress = &state.progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (!within(limits, info.image_width, info.image_height)) {
    out_of_bounds = true;
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const std::size_t row = std::size_t{info.output_width} * 4;
  state.rgba.resize(row * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = state.rgba.data() + row * info.output_scanline;
    if (jpeg_read_scanlines(&info, &line, 1) != 1) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
}

std::expected<DecodedImage, std::string> decode_jpeg(std::string_view bytes, const ImageLimits& limits) {
  JpegDecode state;
  bool out_of_bounds = false;
  const bool read = read_jpeg(state, bytes, limits, out_of_bounds);
  const DecodedImage image{static_cast<int>(state.info.output_width), static_cast<int>(state.info.output_height), {}};
  jpeg_destroy_decompress(&state.info);
  if (out_of_bounds) return std::unexpected(std::string(kOutOfBounds));
  if (!read) return std::unexpected(std::string(kUndecodable));
  return DecodedImage{image.width, image.height, std::move(state.rgba)};
}

}  // namespace

std::expected<DecodedImage, std::string> decode_preview_image(std::string_view bytes, const ImageLimits& limits) {
  if (bytes.empty()) return std::unexpected("the image is empty");
  if (bytes.size() > limits.max_bytes) return std::unexpected("the image is too large");
  // Two formats, each through a library that checks its input; the format is told by the bytes alone.
  if (is_png(bytes)) return decode_png(bytes, limits);
  if (is_jpeg(bytes)) return decode_jpeg(bytes, limits);
  return std::unexpected("the image format is not readable");
}

}  // namespace quillhaven::ui::mod_manager
