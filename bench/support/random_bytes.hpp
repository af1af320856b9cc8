#pragma once
// Incompressible bytes, the same for the same seed, as stand-ins for stored objects.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace qh_bench {

inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

}  // namespace qh_bench
