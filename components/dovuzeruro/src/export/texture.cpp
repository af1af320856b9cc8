#include "dovuzeruro/export/texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "export/dds.hpp"

namespace dovuzeruro::model_export {
namespace {

constexpr std::array<std::string_view, 3> kSiblingExtensions = {"dd0", "dd1", "dd2"};

bool ends_with_dds(std::string_view path) { return path.ends_with(".dds"); }

// stem.dd0, stem.dd1 and stem.dd2 of a ".dds" path.
std::array<std::string, 3> sibling_paths(std::string_view path) {
  const std::string_view stem = path.substr(0, path.size() - 4);
  std::array<std::string, 3> out;
  for (std::size_t i = 0; i < 3; ++i) out[i] = fmt::format("{}.{}", stem, kSiblingExtensions[i]);
  return out;
}

std::vector<std::string> existing_siblings(const GamePath& root, std::string_view path) {
  std::vector<std::string> out;
  for (auto& sibling : sibling_paths(path)) {
    if (vfs_file_exists(root, sibling)) out.push_back(std::move(sibling));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> read_highest(const GamePath& root, std::string_view path) {
  for (const auto& sibling : sibling_paths(path)) {
    if (auto bytes = read_file_or_none(root, sibling)) return bytes;
  }
  return read_file_or_none(root, path);
}

krev_core::ErrorReport texture_error(TextureError::Kind kind, std::string text) {
  TextureError error{kind, std::move(text)};
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message));
}

// A float to u32 by truncation: negative and NaN give 0, beyond the range the largest value.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string TextureError::to_string() const {
  switch (kind) {
    case Kind::DdsParse: return "failed to parse DDS: " + text;
    case Kind::DdsDecode: return "failed to decode DDS image: " + text;
    case Kind::PngEncode: return "failed to encode PNG: " + text;
  }
  return text;
}

std::string TextureError::debug_string() const {
  constexpr std::array<std::string_view, 3> names = {"DdsParse", "DdsDecode", "PngEncode"};
  return fmt::format("{}({:?})", names[static_cast<std::size_t>(kind)], text);
}

std::optional<std::vector<std::uint8_t>> read_file_or_none(const GamePath& root, std::string_view path) {
  auto file = root.join(path);
  if (!file) return std::nullopt;
  auto bytes = file->read_bytes();
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool vfs_file_exists(const GamePath& root, std::string_view path) {
  auto file = root.join(path);
  if (!file) return false;
  auto exists = file->exists();
  return exists && *exists;
}

std::optional<std::vector<std::uint8_t>> read_texture_bytes(const GamePath& root, std::string_view path,
                                                            TextureRequest request) {
  if (!ends_with_dds(path)) return read_file_or_none(root, path);
  switch (request.kind) {
    case TextureRequest::Kind::Highest: return read_highest(root, path);
    case TextureRequest::Kind::MaxDimension: {
      auto bytes = read_file_or_none(root, path);
      if (!bytes) return read_highest(root, path);
      const auto header = dds::parse_header(*bytes);
      if (!header) return bytes;
      const std::uint64_t base = std::max(header->width, header->height);
      if (request.max <= base) return bytes;
      // Each existing sibling doubles the size once, counted from the ".dds" upwards.
      const auto siblings = existing_siblings(root, path);
      for (std::size_t k = 0; k < siblings.size(); ++k) {
        const std::uint64_t size = base << (siblings.size() - k);
        if (size > request.max) continue;
        if (auto sibling = read_file_or_none(root, siblings[k])) return sibling;
      }
      return bytes;
    }
    case TextureRequest::Kind::SkipVariants: {
      const auto siblings = existing_siblings(root, path);
      for (std::size_t k = 0; k < siblings.size(); ++k) {
        if (k < request.skip) continue;
        if (auto sibling = read_file_or_none(root, siblings[k])) return sibling;
      }
      return read_file_or_none(root, path);
    }
  }
  return std::nullopt;
}

std::optional<ResolutionList> resolve_dds_variants(const GamePath& root, std::string_view path) {
  if (!ends_with_dds(path)) return std::nullopt;
  const auto bytes = read_file_or_none(root, path);
  if (!bytes) return std::nullopt;
  const auto header = dds::parse_header(*bytes);
  if (!header) return std::nullopt;
  const std::size_t count = existing_siblings(root, path).size();
  // A size beyond 32 bits stays at the largest value instead of wrapping.
  const auto shifted = [](std::uint32_t v, std::size_t by) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{v} << by, UINT32_MAX));
  };
  ResolutionList out;
  for (std::size_t c = count + 1; c-- > 0;) out.emplace_back(shifted(header->width, c), shifted(header->height, c));
  return out;
}

std::expected<RgbaImage, krev_core::ErrorReport> decode_dds_to_rgba(std::span<const std::uint8_t> bytes,
                                                                    TextureRequest request) {
  const auto header = dds::parse_header(bytes);
  if (!header) return std::unexpected(texture_error(TextureError::Kind::DdsParse, header.error()));
  const bool limited = request.kind == TextureRequest::Kind::MaxDimension;
  const std::uint32_t level = limited ? dds::choose_mip_level(*header, request.max) : 0;
  auto image = dds::decode_level(bytes, *header, level, header->layer_count());
  if (!image) return std::unexpected(texture_error(TextureError::Kind::DdsDecode, image.error()));
  if (limited && std::max(image->width, image->height) > request.max) return downscale_to_fit(*image, request.max);
  return std::move(*image);
}

RgbaImage downscale_to_fit(const RgbaImage& image, std::uint32_t max) {
  const std::uint32_t W = image.width, H = image.height;
  const float s =
      std::min(static_cast<float>(max) / static_cast<float>(W), static_cast<float>(max) / static_cast<float>(H));
  const std::uint32_t w = std::max<std::uint32_t>(1, saturate_u32(static_cast<float>(W) * s));
  const std::uint32_t h = std::max<std::uint32_t>(1, saturate_u32(s * static_cast<float>(H)));
  RgbaImage out;
  out.width = w;
  out.height = h;
  out.rgba.assign(std::size_t{w} * h * 4, 0);
  const auto edge = [](std::uint64_t i, std::uint32_t source, std::uint32_t target) {
    return saturate_u32(static_cast<double>(i) * static_cast<double>(source) / static_cast<double>(target));
  };
  // The blocks of the columns; consecutive blocks meet, so each source column feeds one output column.
  std::vector<std::uint32_t> x0(w), x1(w);
  for (std::uint32_t x = 0; x < w; ++x) {
    x0[x] = edge(x, W, w);
    x1[x] = std::min(W, edge(std::uint64_t{x} + 1, W, w));
  }
  std::vector<std::uint64_t> sums(std::size_t{w} * 4);
  const std::size_t stride = std::size_t{W} * 4;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t y0 = edge(y, H, h), y1 = std::min(H, edge(std::uint64_t{y} + 1, H, h));
    if (y0 >= y1) continue;
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t sy = y0; sy < y1; ++sy) {
      const std::uint8_t* row = image.rgba.data() + sy * stride;
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint64_t* sum = &sums[std::size_t{x} * 4];
        for (std::uint32_t sx = x0[x]; sx < x1[x]; ++sx) {
          const std::uint8_t* p = row + std::size_t{sx} * 4;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          sum[3] += p[3];
        }
      }
    }
    std::uint8_t* dst = out.rgba.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      if (x0[x] >= x1[x]) continue;
      const std::uint64_t n = std::uint64_t{y1 - y0} * (x1[x] - x0[x]);
      for (int c = 0; c < 4; ++c)
        dst[4 * std::size_t{x} + c] = static_cast<std::uint8_t>(sums[4 * std::size_t{x} + c] / n);
    }
  }
  return out;
}

}  // namespace dovuzeruro::model_export
