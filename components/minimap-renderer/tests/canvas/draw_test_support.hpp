#pragma once
// A small frame canvas for drawing tests: pixels read back as RGB, solid test icons, and PNGs for a look.

#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "qh_test_paths/paths.hpp"
#include "test_fonts.hpp"

namespace draw_test {

using namespace krev_minimap_renderer;
using Colour = std::array<std::uint8_t, 3>;

inline constexpr Colour kMapBlank{30, 40, 60};
inline constexpr Colour kBackground{20, 25, 35};

inline Colour pixel(const RgbImage& image, std::int64_t x, std::int64_t y) {
  const auto* p = image.data.data() + (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3;
  return {p[0], p[1], p[2]};
}

inline RgbaImage solid_icon(std::uint32_t width, std::uint32_t height, Colour colour, std::uint8_t alpha = 255) {
  RgbaImage icon{width, height, {}};
  for (std::uint32_t i = 0; i < width * height; ++i)
    icon.data.insert(icon.data.end(), {colour[0], colour[1], colour[2], alpha});
  return icon;
}

// Draws the commands on a fresh frame and returns it, the map layer flushed at the end as the frame loop does.
inline RgbImage render(FrameCanvas& canvas, const DrawCommandList& commands) {
  canvas.draw_list(commands);
  return canvas.image();
}

inline FrameCanvas make_canvas(PanelLayout layout = PanelLayout::MapOnly, CanvasIcons icons = {},
                               std::optional<RgbImage> map = std::nullopt) {
  return FrameCanvas(map, canvas_test::dejavu_set(), layout, std::move(icons));
}

// Whether any pixel of the box has exactly this colour.
inline bool has_colour(const RgbImage& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                       Colour colour) {
  for (std::int64_t j = y; j < y + h; ++j)
    for (std::int64_t i = x; i < x + w; ++i)
      if (pixel(image, i, j) == colour) return true;
  return false;
}

// Whether the two frames differ anywhere in the box.
inline bool box_differs(const RgbImage& a, const RgbImage& b, std::int64_t x, std::int64_t y, std::int64_t w,
                        std::int64_t h) {
  for (std::int64_t j = y; j < y + h; ++j)
    for (std::int64_t i = x; i < x + w; ++i)
      if (pixel(a, i, j) != pixel(b, i, j)) return true;
  return false;
}

// Writes build/debug/test-output/<name>.png for looking at a frame.
inline void write_png(const RgbImage& image, const std::string& name) {
  const auto dir = qh_test_paths::binary_dir() / "test-output";
  std::filesystem::create_directories(dir);
  const auto path = (dir / (name + ".png")).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.data.data() + static_cast<std::size_t>(y) * image.width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace draw_test
