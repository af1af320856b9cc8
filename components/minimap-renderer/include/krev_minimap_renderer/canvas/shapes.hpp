#pragma once
// Icons and vector shapes on the frame canvas's pixmaps. Colours are RGB words (red lowest); alpha
// arguments are 0..1 and reduced to 8 bits before painting. A shape with a non-finite coordinate or a
// non-positive size draws nothing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "krev_minimap_renderer/canvas/pixmap.hpp"

namespace krev_minimap_renderer {

// Nothing for an empty image, one wider than the rasteriser allows, or data shorter than its size.
std::optional<Pixmap> premultiply_image(const RgbaImage& image);

void draw_image(Pixmap& pixmap, const RgbaImage& image, std::int32_t x, std::int32_t y);
void draw_image_scaled(Pixmap& pixmap, const RgbaImage& image, float cx, float cy, float factor);
// Heading in radians: pi/2 draws the icon upright; the tint keeps the icon's shading.
void draw_rotated_icon(Pixmap& pixmap, const RgbaImage& icon, float cx, float cy, float heading,
                       std::optional<std::uint32_t> tint, float opacity, float factor);
// Fitted into the size x size cell at (x, y) and turned a quarter turn.
void draw_turned_icon(Pixmap& pixmap, const RgbaImage& icon, std::int32_t x, std::int32_t y, std::int32_t size,
                      std::uint32_t tint, bool counter_clockwise);

RgbaImage recolor_icon(const RgbaImage& image, std::uint32_t colour);
// The ring of pixels within `radius` of the icon's solid pixels, on an image `radius` larger on each side.
RgbaImage outline_icon(const RgbaImage& image, std::int32_t radius, std::uint32_t colour, std::uint8_t alpha);

void fill_rect(Pixmap& pixmap, float x, float y, float width, float height, std::uint32_t colour, float alpha);
// Translucent black with corners of at most 3 pixels: the background of labels.
void fill_rounded_rect(Pixmap& pixmap, float x, float y, float width, float height);
float rounded_rect_corner_radius(float width, float height);
void fill_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha);
// Many discs of one radius, each filled as fill_circle fills it, through one drawing context: a trail's
// thousands of dots would otherwise each set one up.
struct Disc {
  float x = 0, y = 0;
  std::uint32_t colour = 0;
};
void fill_circles(Pixmap& pixmap, const std::vector<Disc>& discs, float radius, float alpha);
void stroke_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha, float width);
void draw_dashed_circle(Pixmap& pixmap, float cx, float cy, float radius, std::uint32_t colour, float alpha);
void draw_line(Pixmap& pixmap, float x0, float y0, float x1, float y1, std::uint32_t colour, float alpha, float width);
// `rgba` carries alpha in its top byte.
void draw_polyline(Pixmap& pixmap, const std::vector<std::pair<float, float>>& points, bool closed, bool filled,
                   std::uint32_t rgba, float width);

std::uint32_t damage_type_color(std::string_view label);

}  // namespace krev_minimap_renderer
