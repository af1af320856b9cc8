#pragma once
// Small pieces shared by the drawing routines of the instruction variants.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer::draw_support {

struct Spot {
  float x = 0, y = 0;
};

// A minimap point in map-layer pixels through the canvas's view.
inline Spot map_point(const MapView& view, Point p) {
  return {p.x * view.zoom - view.pan_x, p.y * view.zoom - view.pan_y};
}

// Truncation toward zero; NaN gives 0 and out-of-range values the nearest limit.
inline std::int32_t to_i32(float v) { return krev_core::saturating_cast<std::int32_t>(v); }
inline std::int32_t to_i32(double v) { return krev_core::saturating_cast<std::int32_t>(v); }
// Rounding half away from zero, saturating.
inline std::int32_t round_i32(float v) { return to_i32(std::round(v)); }
inline std::int64_t to_i64(double v) { return krev_core::saturating_cast<std::int64_t>(v); }
// Integer positions are added in 64 bits and brought back into range, so huge boxes cannot overflow.
inline std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

inline const RgbaImage* find_icon(const IconMap& icons, std::string_view key) {
  const auto it = icons.find(key);
  return it == icons.end() ? nullptr : &it->second;
}

// A font and a pixel scale, the same in both directions; no font when the canvas has none.
struct TextStyle {
  const Font* font = nullptr;
  float scale = 0;
};

inline TextStyle primary_at(const FontSet& fonts, float base_size) {
  return {fonts.primary.get(), base_size * fonts.primary_scale_factor};
}
inline TextStyle font_for(const FontSet& fonts, std::string_view text, float base_size) {
  const auto choice = fonts.font_for(text, base_size);
  return {choice.font, choice.pixel_scale};
}

inline TextSize measure(const TextStyle& style, std::string_view text) {
  if (!style.font) return {};
  return text_size(style.scale, style.scale, *style.font, text);
}
inline void text(Pixmap& pixmap, const TextStyle& style, std::uint32_t colour, std::int64_t x, std::int64_t y,
                 std::string_view text) {
  if (!style.font) return;
  draw_text(pixmap, colour, clamp_i32(x), clamp_i32(y), style.scale, style.scale, *style.font, text);
}
// Black one pixel to the lower right, then the colour.
inline void shadowed(Pixmap& pixmap, const TextStyle& style, std::uint32_t colour, std::int64_t x, std::int64_t y,
                     std::string_view text) {
  if (!style.font) return;
  draw_text_shadowed(pixmap, colour, clamp_i32(x), clamp_i32(y), style.scale, style.scale, *style.font, text);
}

// From the top of a line in `style` to the top of the next: the font's line spacing and one row more, so
// that the marks above one line and the tails below the other keep a clear row between them; never less
// than `least`, and at most three times that for a font that claims a huge line gap.
inline std::int64_t line_step(const TextStyle& style, std::int64_t least) {
  if (!style.font) return least;
  const float span = style.font->ascent() - style.font->descent();
  if (!(span > 0)) return least;
  const float spacing = std::ceil(style.font->line_spacing() / span * style.scale) + 1;
  return std::clamp(krev_core::saturating_cast<std::int64_t>(spacing), least, 3 * least);
}

// The first `count` characters of a UTF-8 text and the rest.
inline std::pair<std::string_view, std::string_view> split_after_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += krev_core::decode_utf8(text, pos).length;
  return {text.substr(0, pos), text.substr(pos)};
}

inline constexpr std::uint32_t grey(std::uint8_t n) { return rgb_word(n, n, n); }
inline constexpr std::uint32_t kWhite = rgb_word(255, 255, 255);
inline constexpr std::uint32_t kBlack = 0;

}  // namespace krev_minimap_renderer::draw_support
