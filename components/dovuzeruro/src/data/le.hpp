#pragma once
// Little-endian reads from byte spans; callers check the bounds first.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace dovuzeruro::data::le {

inline std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

inline std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint64_t{u32(b, at)} | std::uint64_t{u32(b, at + 4)} << 32;
}

inline float f32(std::span<const std::uint8_t> b, std::size_t at) { return std::bit_cast<float>(u32(b, at)); }

// a + b, or UINT64_MAX when the sum overflows: such an end lies beyond any data.
inline std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// a × b, or UINT64_MAX when the product overflows.
inline std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Whether [offset, offset + length) lies within `size`, without overflow.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace dovuzeruro::data::le
