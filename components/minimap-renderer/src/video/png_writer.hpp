#pragma once
// Frames as PNG files: 8-bit RGB without alpha, fast deflate, adaptive row filters.

#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace krev_minimap_renderer::video {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbImage& image);

}  // namespace krev_minimap_renderer::video
