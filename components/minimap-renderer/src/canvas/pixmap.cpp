#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <bit>

#include "pixel_order.hpp"

namespace krev_minimap_renderer {

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), data_(static_cast<std::size_t>(width) * height * 4, 0) {}

std::array<std::uint8_t, 4> Pixmap::rgba(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = data_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return {p[kR], p[kG], p[kB], p[kA]};
}

void Pixmap::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  for (std::size_t i = 0; i < data_.size(); i += 4) {
    data_[i + kR] = r;
    data_[i + kG] = g;
    data_[i + kB] = b;
    data_[i + kA] = a;
  }
}

}  // namespace krev_minimap_renderer
