#pragma once
// Pictures read from the game: decoding with a size cap checked before any pixel buffer is made, and
// the Lanczos3 resampling every asset loader uses.

#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace krev_minimap_renderer::assets {

// Pictures are the canvas's straight-alpha RGBA images.
using krev_minimap_renderer::RgbaImage;

// The decoder's allocation limit for one picture, in bytes of decoded pixels.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

// The picture in `bytes`, its format told by its content (PNG); nothing when the format is not
// recognised, the file is damaged, or width x height x 4 exceeds `max_bytes`.
[[nodiscard]] std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t max_bytes = kMaxDecodedImageBytes);

// Resampled to exactly width x height (at least 1 x 1) with the Lanczos3 filter; aspect not kept.
[[nodiscard]] RgbaImage resize_lanczos3(const RgbaImage& source, std::uint32_t width, std::uint32_t height);
// The same with SSE2 alone, which `resize_lanczos3` takes on processors without AVX2 and FMA; its bytes may
// differ by one where a sum lies near a half.
[[nodiscard]] RgbaImage resize_lanczos3_sse2(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace krev_minimap_renderer::assets
