#pragma once
// Little-endian byte buffers for prototype records built in tests.

#include <bit>
#include <cstdint>
#include <vector>

namespace record_bytes {

using Bytes = std::vector<std::uint8_t>;

// Writes `v` in `width` bytes at `at`, growing the buffer when needed.
inline void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void put_f32(Bytes& b, std::size_t at, float v) { put(b, at, std::bit_cast<std::uint32_t>(v), 4); }

}  // namespace record_bytes
