/*
 * Fits the map canvas and its optional side columns into a screen region, then combines that
 * placement with pan and zoom into the map's transform.
 */
#include "quillhaven/replay/view/map_geometry.hpp"

#include <algorithm>

namespace quillhaven::replay::view {

CanvasPlacement place_canvas(ScreenRect region, bool show_team_rosters, bool show_stats_panel) {
  CanvasPlacement placement;
  const float left = show_team_rosters ? kSideColumnWidth : 0.0F;
  // Rosters already widen the canvas by two columns, one on each side, so the stats panel adds its
  // own only when they are hidden.
  const float right_extra = show_stats_panel && !show_team_rosters ? kSideColumnWidth : 0.0F;
  placement.layout.has_side_columns = show_team_rosters || show_stats_panel ? 1U : 0U;
  placement.layout.left_inset = left;
  placement.canvas_width = kMapSize + 2.0F * left + right_extra;
  const float available_w = region.width();
  const float available_h = region.height();
  // The tighter axis sets the scale. When kMinimumScale wins, the canvas may overflow the region,
  // and the clamped offsets below pin it to the top-left corner.
  placement.scale = std::max(std::min(available_w / placement.canvas_width, available_h / kCanvasHeight), kMinimumScale);
  const float w = placement.canvas_width * placement.scale;
  const float h = kCanvasHeight * placement.scale;
  const Point origin{region.min.x + std::max(0.0F, (available_w - w) / 2.0F),
                     region.min.y + std::max(0.0F, (available_h - h) / 2.0F)};
  placement.canvas = {origin, {origin.x + w, origin.y + h}};
  return placement;
}

MapTransform map_transform(const CanvasPlacement& placement, Point pan, float zoom) {
  MapTransform t;
  t.origin = placement.canvas.min;
  t.pan = pan;
  t.scale = placement.scale;
  t.zoom = zoom;
  t.canvas_width = placement.canvas_width;
  t.left_inset = placement.layout.left_inset;
  // Leaves out the right-hand column that the stats panel alone adds to canvas_width.
  t.columns_width = kMapSize + 2.0F * placement.layout.left_inset;
  return t;
}

}  // namespace quillhaven::replay::view
