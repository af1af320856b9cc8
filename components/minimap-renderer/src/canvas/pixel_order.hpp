#pragma once
// Byte offsets of the channels in a pixmap pixel: cairo's ARGB32 is a native-endian 32-bit word.

#include <bit>
#include <cstddef>

namespace krev_minimap_renderer {

static_assert(std::endian::native == std::endian::little, "pixmap byte order assumes a little-endian machine");
inline constexpr std::size_t kB = 0, kG = 1, kR = 2, kA = 3;

}  // namespace krev_minimap_renderer
