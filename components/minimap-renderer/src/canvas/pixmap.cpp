#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "pixel_order.hpp"

namespace krev_minimap_renderer {

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), data_(static_cast<std::size_t>(width) * height * 4, 0) {}

std::array<std::uint8_t, 4> Pixmap::rgba(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = data_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return {p[kR], p[kG], p[kB], p[kA]};
}

void Pixmap::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::array<std::uint8_t, 4> pixel{};
  pixel[kR] = r;
  pixel[kG] = g;
  pixel[kB] = b;
  pixel[kA] = a;
  std::uint32_t word = 0;
  std::memcpy(&word, pixel.data(), 4);
  // One 32-bit store per pixel lets the compiler write whole vectors.
  for (std::size_t i = 0; i < data_.size(); i += 4) std::memcpy(data_.data() + i, &word, 4);
}

}  // namespace krev_minimap_renderer
