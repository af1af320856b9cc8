#pragma once
// The one place where shape lists meet ImGui: submitting them to an ImDrawList, measuring texts with
// ImGui's fonts, and finding the ImGui font of a `FontId`.

#include "qh_collab_ui/draw_commands/frame.hpp"
#include "qh_collab_ui/types/shapes.hpp"

#include <cstdint>
#include <span>
#include <vector>

struct ImDrawList;
struct ImFont;

namespace qh_collab_ui {

struct ResolvedFont {
  ImFont* font = nullptr;
  float size = 0.0F;
};

// The application's fonts by family: "GameFont" as the application registered it, the proportional
// family (ImGui's default font when none is given) and a monospace one. A missing family falls back to
// the proportional one.
class FontResolver {
 public:
  FontResolver() = default;
  explicit FontResolver(ImFont* game, ImFont* proportional = nullptr, ImFont* monospace = nullptr)
      : game_(game), proportional_(proportional), monospace_(monospace) {}
  // Needs a current ImGui context when a family has no font of its own. Sizes are clamped to 0.5..1024.
  ResolvedFont resolve(FontId id) const;

 private:
  ImFont* game_ = nullptr;
  ImFont* proportional_ = nullptr;
  ImFont* monospace_ = nullptr;
};

// Draws every shape in list order, honouring the list's clip runs (intersected with the draw list's clip
// rectangle). Shapes with non-finite geometry are skipped.
void submit(const ShapeList& shapes, ImDrawList* draw_list, const FontResolver& fonts);

// Text sizes from the resolved ImGui font.
class ImGuiTextMeasurer final : public TextMeasurer {
 public:
  explicit ImGuiTextMeasurer(const FontResolver& fonts) : fonts_(&fonts) {}
  Point measure(std::string_view text, FontId font, float wrap_width = 0.0F) const override;

 private:
  const FontResolver* fonts_;
};

struct PreviewResponse {
  ScreenRect rect;
  bool hovered = false;
  bool clicked = false;
};
struct PreviewFrame {
  PreviewResponse response;
  FrameDrawResult frame;
};
// Takes a w x h item from the current ImGui window (an invisible button named `id` that senses clicks, or
// a plain item without one) and draws the frame fitted and centred in it, clipped to it.
PreviewFrame draw_preview_frame(const FrameView& view, float w, float h, const FontResolver& fonts,
                                const char* id = nullptr);
// The same drawing into `area` of the current window, for a caller that lays out the item itself.
FrameDrawResult paint_preview_frame(const FrameView& view, ScreenRect area, const FontResolver& fonts);

// Polygons with more points are not split into triangles (their outline is drawn instead).
inline constexpr std::size_t kMaxTriangulatedPoints = 2048;

// True when the polygon turns one way only (collinear points allowed) and has an area.
bool is_convex_polygon(std::span<const Point> points);

// Splits a simple polygon (either winding) into triangles by ear clipping; `triangles` receives index
// triples into `points`. False, with `triangles` emptied, for a polygon that is too large, has no area,
// crosses itself or runs out of ears: the caller then draws its outline. The work is bounded.
bool triangulate_polygon(std::span<const Point> points, std::vector<std::uint32_t>& triangles);

}  // namespace qh_collab_ui
