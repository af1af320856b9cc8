#pragma once
// The DDS reader: the header (with the DX10 extension), the pixel format, and the decoding of one mip
// level of a range of layers to 8-bit RGBA.

#include "dovuzeruro/export/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace dovuzeruro::model_export::dds {

struct Header {
  std::uint32_t flags = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint32_t depth = 0;
  std::uint32_t mip_map_count = 0;
  std::uint32_t pf_flags = 0;
  std::uint32_t fourcc = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t r_mask = 0, g_mask = 0, b_mask = 0, a_mask = 0;
  std::uint32_t caps2 = 0;
  bool has_dx10 = false;
  std::uint32_t dxgi_format = 0;
  std::uint32_t resource_dimension = 0;
  std::uint32_t misc_flag = 0;
  std::uint32_t array_size = 0;
  std::size_t data_offset = 0;  // of the first layer's level 0

  // The header's mip-map count when its flags declare one, at least 1; else 1.
  std::uint32_t mip_count() const;
  // Depth slices of level 0: the header's depth for a volume texture (at least 1), else 1.
  std::uint32_t volume_depth() const;
  // The layers that decoding shows: 6 for a cube map, the array size (times 6 for a cube array).
  std::uint64_t layer_count() const;
  // The layers as the terrain bake counts them: a cube array is not multiplied by 6.
  std::uint64_t array_layer_count() const;
};

// "too short for a DDS header", "invalid magic", ...
[[nodiscard]] std::expected<Header, std::string> parse_header(std::span<const std::uint8_t> bytes);

// The level that MaxDimension picks: halve until the larger side fits, stopping at the last level.
std::uint32_t choose_mip_level(const Header& header, std::uint32_t max);

// Level `level` of layers 0 to layers - 1 (each with all its depth slices), stacked top to bottom.
// Sizes are checked against the bytes present before anything is allocated.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_level(std::span<const std::uint8_t> bytes,
                                                                 const Header& header, std::uint32_t level,
                                                                 std::uint64_t layers);

}  // namespace dovuzeruro::model_export::dds
