#pragma once
// Small rules of the overlay and panel kinds: canvas placement, measured texts, corner radii.

#include "qh_collab_ui/draw_commands/painter.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace qh_collab_ui::kinds {

// The translator's text, or the renderer's English one without a translator.
inline std::string label_text(const LabelTranslator* translator, const krev_minimap_renderer::HudLabel& key) {
  static const krev_minimap_renderer::DefaultLabelProvider english;
  return (translator != nullptr ? *translator : english).text(key);
}

// Amounts from peers: NaN shows as 0, anything past the 64-bit range as its limit.
inline std::string thousands(double v) { return format_thousands(saturating_cast<std::int64_t>(v)); }

// Corner radii are whole bytes.
inline float corner_radius(float r) { return static_cast<float>(saturating_cast<std::uint8_t>(r)); }

// 0..1 with NaN as 0.
inline float clamp01(float v) { return v > 0.0F ? std::min(v, 1.0F) : 0.0F; }

// A text measured once and placed at its top-left corner.
struct Laid {
  std::string_view text;
  FontId font;
  Color32 color;
  Point size;
  float wrap = 0.0F;
};

inline Laid lay_out(const PaintContext& ctx, std::string_view text, FontId font, Color32 color, float wrap = 0.0F) {
  wrap = std::max(wrap, 0.0F);
  return {text, font, color, ctx.measure(text, font, wrap), wrap};
}

inline void place(const Laid& t, Point at, ShapeList& out) { out.text(at, t.text, t.font, t.color, t.wrap); }
inline void place(const Laid& t, Point at, Color32 color, ShapeList& out) {
  out.text(at, t.text, t.font, color, t.wrap);
}

// Rows of a laid-out text, at least one.
inline int rows_of(const PaintContext& ctx, const Laid& t) {
  const float line = ctx.measure("", t.font).y;
  const float rows = line > 0.0F ? std::round(t.size.y / line) : 1.0F;
  // A text from a peer may hold any number of line breaks.
  return rows >= 1.0F ? static_cast<int>(std::min(rows, 1e6F)) : 1;
}

}  // namespace qh_collab_ui::kinds
