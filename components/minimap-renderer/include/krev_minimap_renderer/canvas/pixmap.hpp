#pragma once
// The raster surfaces of the frame canvas and the plain images handed in and out of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace krev_minimap_renderer {

// Premultiplied RGBA, 8 bits per channel, rows top to bottom without padding. The bytes of a pixel
// are in the 2D rasteriser's native order (B, G, R, A on little-endian machines): use `rgba`.
class Pixmap {
 public:
  Pixmap(std::uint32_t width, std::uint32_t height);  // transparent black
  // A copy owns its pixels, also when made from a window.
  Pixmap(const Pixmap& other);
  Pixmap& operator=(const Pixmap& other);
  Pixmap(Pixmap&& other) noexcept;
  Pixmap& operator=(Pixmap&& other) noexcept;
  ~Pixmap() = default;

  // The `width` x `height` pixels of `parent` from (x, y), drawn into in place; the area must lie inside the
  // parent, which must outlive the window and keep its pixels where they are.
  static Pixmap window(Pixmap& parent, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint8_t* data() { return pixels_; }
  const std::uint8_t* data() const { return pixels_; }
  // Bytes from one row to the next: width x 4, or the parent's for a window.
  std::size_t stride() const { return stride_; }

  // Premultiplied (r, g, b, a) of a pixel inside the pixmap.
  std::array<std::uint8_t, 4> rgba(std::uint32_t x, std::uint32_t y) const;
  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Fills the pixels of [x, x + width) x [y, y + height), which must lie inside the pixmap.
  void fill_area(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::uint8_t r,
                 std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Copies `source` whole to (x, y); it must fit inside the pixmap.
  void copy_from(const Pixmap& source, std::uint32_t x, std::uint32_t y);

 private:
  Pixmap(std::uint32_t width, std::uint32_t height, std::size_t stride, std::uint8_t* pixels);

  std::uint32_t width_;
  std::uint32_t height_;
  std::size_t stride_;
  std::vector<std::uint8_t> data_;  // empty for a window
  std::uint8_t* pixels_;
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
