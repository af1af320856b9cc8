#pragma once
// Uncompressed DDS files for tests and benchmarks: a 128-byte header and the pixels as they stand.

#include <cstdint>
#include <vector>

namespace rgba_dds {

using Bytes = std::vector<std::uint8_t>;

inline void put(Bytes& b, std::size_t at, std::uint64_t v, int width) {
  if (b.size() < at + width) b.resize(at + width, 0);
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An uncompressed 32-bit RGBA DDS file, bytes in R, G, B, A order.
inline Bytes write(std::uint32_t width, std::uint32_t height, const Bytes& pixels) {
  Bytes b = {'D', 'D', 'S', ' '};
  put(b, 4, 124, 4);
  put(b, 8, 0x100F, 4);
  put(b, 12, height, 4);
  put(b, 16, width, 4);
  put(b, 20, width * 4, 4);
  put(b, 76, 32, 4);
  put(b, 80, 0x41, 4);  // RGB with alpha
  put(b, 88, 32, 4);
  put(b, 92, 0x000000FF, 4);
  put(b, 96, 0x0000FF00, 4);
  put(b, 100, 0x00FF0000, 4);
  put(b, 104, 0xFF000000, 4);
  put(b, 108, 0x1000, 4);
  b.resize(128, 0);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace rgba_dds
