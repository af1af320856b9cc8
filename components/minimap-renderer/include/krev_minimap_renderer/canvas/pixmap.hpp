#pragma once
// The raster surfaces of the frame canvas and the plain images handed in and out of it.

#include <array>
#include <cstdint>
#include <vector>

namespace krev_minimap_renderer {

// Premultiplied RGBA, 8 bits per channel, rows top to bottom without padding. The bytes of a pixel
// are in the 2D rasteriser's native order (B, G, R, A on little-endian machines): use `rgba`.
class Pixmap {
 public:
  Pixmap(std::uint32_t width, std::uint32_t height);  // transparent black

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }

  // Premultiplied (r, g, b, a) of a pixel inside the pixmap.
  std::array<std::uint8_t, 4> rgba(std::uint32_t x, std::uint32_t y) const;
  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> data_;
};

// Straight-alpha RGBA, 4 bytes per pixel, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// 8-bit RGB, 3 bytes per pixel, rows top to bottom.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
};

// Colours travel as one word with red in the lowest byte, then green, then blue.
constexpr std::uint32_t rgb_word(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

}  // namespace krev_minimap_renderer
