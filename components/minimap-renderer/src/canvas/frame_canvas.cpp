#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>

#include "cairo_surface.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "pixel_order.hpp"

namespace krev_minimap_renderer {
namespace {

constexpr std::uint8_t kBlank[3] = {30, 40, 60};
constexpr std::uint8_t kBackground[3] = {20, 25, 35};

std::uint32_t map_left_for(PanelLayout layout) {
  return layout == PanelLayout::BothPanels ? FrameCanvas::kPanelWidth : 0;
}

std::uint32_t header_width_for(PanelLayout layout) {
  return layout == PanelLayout::BothPanels ? 1328 : 768;
}

Pixmap render_base_layer(const std::optional<RgbImage>& map_image, const FontSet& fonts) {
  constexpr std::uint32_t size = FrameCanvas::kMapSize;
  Pixmap base(size, size);
  base.fill(kBlank[0], kBlank[1], kBlank[2], 255);
  if (map_image && map_image->data.size() >= static_cast<std::size_t>(map_image->width) * map_image->height * 3) {
    const std::uint32_t w = std::min(map_image->width, size), h = std::min(map_image->height, size);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* src = map_image->data.data() + static_cast<std::size_t>(y) * map_image->width * 3;
      std::uint8_t* dst = base.data() + static_cast<std::size_t>(y) * base.stride();
      for (std::uint32_t x = 0; x < w; ++x) {
        dst[x * 4 + kR] = src[x * 3];
        dst[x * 4 + kG] = src[x * 3 + 1];
        dst[x * 4 + kB] = src[x * 3 + 2];
      }
    }
  }
  const std::uint32_t grid = rgb_word(180, 180, 180);
  for (int k = 1; k <= 9; ++k) {
    const float p = static_cast<float>(k) * 76.8f;
    draw_line(base, p, 0, p, static_cast<float>(size), grid, 0.25f, 1.0f);
    draw_line(base, 0, p, static_cast<float>(size), p, grid, 0.25f, 1.0f);
  }
  if (!fonts.primary) return base;
  const Font& font = *fonts.primary;
  const float scale = 11.0f * fonts.primary_scale_factor;
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  for (int i = 0; i < 10; ++i) {
    const std::string column = std::to_string(i + 1);
    const auto c = krev_core::saturating_cast<std::int32_t>(static_cast<float>(i) * 76.8f + 38.4f - 3.0f);
    draw_text(base, 0, c + 1, 3, scale, scale, font, column);
    draw_text(base, kWhite, c, 2, scale, scale, font, column);
    const std::string row(1, static_cast<char>('A' + i));
    const auto r = krev_core::saturating_cast<std::int32_t>(static_cast<float>(i) * 76.8f + 38.4f - 5.0f);
    draw_text(base, 0, 4, r + 1, scale, scale, font, row);
    draw_text(base, kWhite, 3, r, scale, scale, font, row);
  }
  return base;
}

}  // namespace

std::uint32_t frame_width_for(PanelLayout layout) {
  switch (layout) {
    case PanelLayout::MapOnly: return 768;
    case PanelLayout::RightPanel: return 1048;
    case PanelLayout::BothPanels: return 1328;
  }
  return 768;
}

FrameCanvas::FrameCanvas(const std::optional<RgbImage>& map_image, FontSet fonts, PanelLayout layout,
                         CanvasIcons icons)
    : fonts_(std::move(fonts)),
      layout_(layout),
      icons_(std::move(icons)),
      map_left_(map_left_for(layout)),
      header_width_(header_width_for(layout)),
      base_layer_(render_base_layer(map_image, fonts_)),
      map_layer_(base_layer_),
      frame_(frame_width_for(layout), kFrameHeight) {
  for (const auto& [key, image] : icons_.ship_icons)
    ship_outlines_.emplace(key, outline_icon(image, 2, rgb_word(255, 215, 0), 230));
}

void FrameCanvas::clear() {
  frame_.fill(kBackground[0], kBackground[1], kBackground[2], 255);
  map_layer_ = base_layer_;
  map_layer_dirty_ = true;
  placed_labels_.clear();
}

void FrameCanvas::flush_map_layer() {
  if (!map_layer_dirty_) return;
  {
    CairoTarget target(frame_);
    CairoSource layer(map_layer_);
    cairo_set_source_surface(target.get(), layer.get(), map_left_, kTopBarHeight);
    cairo_pattern_set_filter(cairo_get_source(target.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(target.get());
  }
  std::fill(map_layer_.data(), map_layer_.data() + map_layer_.stride() * map_layer_.height(), std::uint8_t{0});
  map_layer_dirty_ = false;
}

RgbImage FrameCanvas::image() const {
  RgbImage out{frame_.width(), frame_.height(), {}};
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
  static_assert(kB == 0 && kG == 1 && kR == 2 && kA == 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = frame_.data() + i * 4;
    std::uint8_t* d = out.data.data() + i * 3;
    // Nearly every pixel of a frame is opaque: dividing by an alpha of 1 changes nothing. Such a pixel is
    // written as one word (R, G, B and a byte that the next pixel overwrites), except the last one.
    if (p[kA] == 255) {
      if (i + 1 < count) {
        std::uint32_t word = 0;
        std::memcpy(&word, p, 4);
        word = __builtin_bswap32(word) >> 8;
        std::memcpy(d, &word, 4);
      } else {
        d[0] = p[kR];
        d[1] = p[kG];
        d[2] = p[kB];
      }
      continue;
    }
    const float a = p[kA] / 255.0f;
    if (a > 0.001f) {
      d[0] = static_cast<std::uint8_t>(std::clamp(p[kR] / a, 0.0f, 255.0f));
      d[1] = static_cast<std::uint8_t>(std::clamp(p[kG] / a, 0.0f, 255.0f));
      d[2] = static_cast<std::uint8_t>(std::clamp(p[kB] / a, 0.0f, 255.0f));
    } else {
      d[0] = d[1] = d[2] = 0;
    }
  }
  return out;
}

}  // namespace krev_minimap_renderer
