#pragma once
// Little-endian reads from byte spans; callers check the bounds first.

#include <cstdint>
#include <cstring>
#include <span>

namespace dovuzeruro::data::le {

inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

inline std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint64_t{u32(b, at)} | std::uint64_t{u32(b, at + 4)} << 32;
}

// Whether [offset, offset + length) lies within `size`, without overflow.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace dovuzeruro::data::le
