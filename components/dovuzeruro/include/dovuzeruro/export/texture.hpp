#pragma once
// The game's DDS textures as 8-bit RGBA images: which file of a texture to read for a wanted size
// (the ".dds" and its larger siblings stem.dd0 to stem.dd2), its available resolutions, decoding one
// mip level, the box filter that shrinks an image, and the PNG codec.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dovuzeruro::model_export {

using data::GamePath;

// What size of a texture the caller wants.
struct TextureRequest {
  enum class Kind : std::uint8_t {
    Highest,       // the largest file that exists
    MaxDimension,  // the largest version whose larger side is at most `max`, shrunk to fit when decoded
    SkipVariants,  // the existing siblings without the first `skip` of them
  };
  Kind kind = Kind::Highest;
  std::uint32_t max = 0;   // MaxDimension
  std::uint64_t skip = 0;  // SkipVariants

  static TextureRequest highest() { return {}; }
  static TextureRequest max_dimension(std::uint32_t limit) { return {Kind::MaxDimension, limit, 0}; }
  static TextureRequest skip_variants(std::uint64_t n) { return {Kind::SkipVariants, 0, n}; }
  friend bool operator==(const TextureRequest&, const TextureRequest&) = default;
};

struct TextureError {
  enum class Kind : std::uint8_t { DdsParse, DdsDecode, PngEncode };
  Kind kind = Kind::DdsParse;
  std::string text;  // the message of the DDS reader, the pixel decoder or the PNG encoder

  // "failed to parse DDS: {text}", "failed to decode DDS image: {text}", "failed to encode PNG: {text}".
  std::string to_string() const;
  // The variant's name with its text quoted: DdsDecode("unsupported format").
  std::string debug_string() const;
  friend bool operator==(const TextureError&, const TextureError&) = default;
};

// 8-bit RGBA pixels, rows top to bottom, each row right behind the one before.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width × height × 4 bytes
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// (width, height) pairs, largest first.
using ResolutionList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The bytes of the file at `path` below the root, or nothing on any failure (bad path, missing, read error).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_file_or_none(const GamePath& root, std::string_view path);
// Whether the path exists; any failure counts as false.
[[nodiscard]] bool vfs_file_exists(const GamePath& root, std::string_view path);

// The bytes of the file that serves `path` for the request: a ".dds" path may be served by one of its
// larger siblings; any other path is read as it is.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_texture_bytes(const GamePath& root, std::string_view path,
                                                                          TextureRequest request);
// The resolutions available for a ".dds" path, from its header and the siblings that exist.
[[nodiscard]] std::optional<ResolutionList> resolve_dds_variants(const GamePath& root, std::string_view path);

// One mip level of every layer and depth slice, stacked top to bottom. MaxDimension picks the level and
// shrinks the result to fit; the other requests decode level 0. Errors carry a TextureError.
[[nodiscard]] std::expected<RgbaImage, krev_core::ErrorReport> decode_dds_to_rgba(std::span<const std::uint8_t> bytes,
                                                                                  TextureRequest request);

// A box-filtered copy whose larger side fits in `max` (at least 1×1).
[[nodiscard]] RgbaImage downscale_to_fit(const RgbaImage& image, std::uint32_t max);

// A non-interlaced 8-bit RGBA PNG with the encoder's default settings. Errors carry a TextureError.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> encode_png(const RgbaImage& image);
// encode_png of each image, all of them on several threads at once; the results in the images' order.
[[nodiscard]] std::vector<std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport>> encode_pngs(
    std::span<const RgbaImage* const> images);

// Limits of decode_png: larger images, or more memory, are refused before decoding.
struct PngLimits {
  std::uint32_t max_width = 16384;
  std::uint32_t max_height = 16384;
  std::uint64_t max_bytes = std::uint64_t{512} << 20;  // of the decoded RGBA pixels
};
// Any PNG converted to 8-bit RGBA, or the decoder's message.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png,
                                                               PngLimits limits = {});

// Sets every pixel's alpha to 255; leaves the bytes as they are when anything fails.
void force_png_opaque(std::vector<std::uint8_t>& png);

}  // namespace dovuzeruro::model_export
