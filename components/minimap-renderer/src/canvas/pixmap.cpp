#include "krev_minimap_renderer/canvas/pixmap.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "pixel_order.hpp"

namespace krev_minimap_renderer {

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      stride_(static_cast<std::size_t>(width) * 4),
      data_(static_cast<std::size_t>(width) * height * 4, 0),
      pixels_(data_.data()) {}

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height, std::size_t stride, std::uint8_t* pixels)
    : width_(width), height_(height), stride_(stride), pixels_(pixels) {}

Pixmap::Pixmap(const Pixmap& other) : Pixmap(other.width_, other.height_) { copy_from(other, 0, 0); }

Pixmap& Pixmap::operator=(const Pixmap& other) {
  if (this == &other) return *this;
  // The same size of owned pixels keeps its buffer; anything else (a window included) becomes an owned copy.
  if (data_.empty() || width_ != other.width_ || height_ != other.height_) *this = Pixmap(other.width_, other.height_);
  copy_from(other, 0, 0);
  return *this;
}

Pixmap::Pixmap(Pixmap&& other) noexcept
    : width_(other.width_), height_(other.height_), stride_(other.stride_), data_(std::move(other.data_)),
      pixels_(data_.empty() ? other.pixels_ : data_.data()) {
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.pixels_ = other.data_.data();
}

Pixmap& Pixmap::operator=(Pixmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
  data_ = std::move(other.data_);
  pixels_ = data_.empty() ? other.pixels_ : data_.data();
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.data_.clear();
  other.pixels_ = other.data_.data();
  return *this;
}

Pixmap Pixmap::window(Pixmap& parent, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  return Pixmap(width, height, parent.stride_, parent.pixels_ + static_cast<std::size_t>(y) * parent.stride_ + x * 4);
}

std::array<std::uint8_t, 4> Pixmap::rgba(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = pixels_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * 4;
  return {p[kR], p[kG], p[kB], p[kA]};
}

void Pixmap::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  fill_area(0, 0, width_, height_, r, g, b, a);
}

void Pixmap::fill_area(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                       std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::array<std::uint8_t, 4> pixel{};
  pixel[kR] = r;
  pixel[kG] = g;
  pixel[kB] = b;
  pixel[kA] = a;
  std::uint32_t word = 0;
  std::memcpy(&word, pixel.data(), 4);
  const std::size_t bytes = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* line = pixels_ + static_cast<std::size_t>(y + row) * stride_ + static_cast<std::size_t>(x) * 4;
    // One 32-bit store per pixel lets the compiler write whole vectors.
    for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(line + i, &word, 4);
  }
}

void Pixmap::copy_from(const Pixmap& source, std::uint32_t x, std::uint32_t y) {
  const std::size_t bytes = static_cast<std::size_t>(source.width_) * 4;
  if (bytes == 0) return;
  for (std::uint32_t row = 0; row < source.height_; ++row) {
    std::memcpy(pixels_ + static_cast<std::size_t>(y + row) * stride_ + static_cast<std::size_t>(x) * 4,
                source.pixels_ + static_cast<std::size_t>(row) * source.stride_, bytes);
  }
}

}  // namespace krev_minimap_renderer
