/*
 * Works out where the square tactics map sits inside a screen region and turns world positions and
 * ranges in metres into screen circles. board_layout fixes scale, origin and clip from the region
 * and zoom, and board_transform and board_placement repackage that result for drawing and for zoom
 * handling. The cap and range helpers take the finished MapTransform, so drawing and hit tests
 * agree as long as both are given the same one. Nothing here keeps state between calls.
 */
#include "quillhaven/replay/tactics/map_layout.hpp"

#include "dovuzeruro/game_params/items.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::replay::tactics {

using board_state::kBoardMapSize;

BoardLayout board_layout(ScreenRect region, float zoom) {
  const float w = std::max(region.width(), 0.0F);
  const float h = std::max(region.height(), 0.0F);
  // Zoom 1 fits the square to the shorter side and zoom 2 or more to the longer one, with a linear
  // blend between. In an 800 by 400 region at zoom 1.5, t is 0.5 and the side is 600, unless
  // kMinimumScale is larger. A zoom that isn't finite counts as 1.
  const float t = std::isfinite(zoom) ? std::clamp(zoom - 1.0F, 0.0F, 1.0F) : 0.0F;
  const float small = std::min(w, h) / kBoardMapSize;
  const float large = std::max(w, h) / kBoardMapSize;
  BoardLayout out;
  out.region = region;
  out.scale = std::max(small + t * (large - small), qh_collab_ui::kMinimumScale);
  out.side = kBoardMapSize * out.scale;
  // The square is centred while it fits; once longer than the region, it is pinned to the region's
  // min edge. The 600 square in 800 by 400 starts 100 to the right and 0 down.
  out.origin = {region.min.x + std::max(0.0F, (w - out.side) / 2.0F),
                region.min.y + std::max(0.0F, (h - out.side) / 2.0F)};
  // Clip is the overlap of square and region, so the overhang is not painted: the 600 square keeps
  // only 400 of its height.
  out.clip = {{std::max(out.origin.x, region.min.x), std::max(out.origin.y, region.min.y)},
              {std::min(out.origin.x + out.side, region.max.x), std::min(out.origin.y + out.side, region.max.y)}};
  return out;
}

MapTransform board_transform(const BoardLayout& layout, const board_state::MapViewState& view) {
  MapTransform t;
  t.origin = layout.origin;
  t.pan = view.pan;
  t.scale = layout.scale;
  t.zoom = view.zoom;
  t.header_height = 0.0F;
  t.canvas_height = kBoardMapSize;
  t.canvas_width = kBoardMapSize;
  t.columns_width = kBoardMapSize;
  t.left_inset = 0.0F;
  return t;
}

CanvasPlacement board_placement(const BoardLayout& layout) {
  CanvasPlacement p;
  p.layout.header_height = 0.0F;
  p.canvas_width = kBoardMapSize;
  p.scale = layout.scale;
  // The max keeps the canvas from having a negative extent when the clip ends before the origin.
  p.canvas = {layout.origin,
              {std::max(layout.clip.max.x, layout.origin.x), std::max(layout.clip.max.y, layout.origin.y)}};
  return p;
}

// Divides no case off for a bad space_size, so callers must rule out zero and negative values
// first.
CapCircle cap_screen_circle(const board_state::BoardCapPoint& point, std::int32_t space_size, const MapTransform& t) {
  const Point map = board_state::world_to_map(point.world_x, point.world_z, space_size);
  return {t.map_to_screen(map), board_state::world_length_to_map(point.radius, space_size) * t.zoomed_scale()};
}

const board_state::BoardCapPoint* cap_point_at(const std::vector<board_state::BoardCapPoint>& points,
                                               std::int32_t space_size, const MapTransform& t, Point screen,
                                               float margin) {
  if (space_size <= 0) return nullptr;
  // Goes backwards because draw_cap_points paints forwards: where circles overlap, the one painted
  // last wins. The returned pointer refers into points and lasts only until that vector changes.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    const CapCircle c = cap_screen_circle(*it, space_size, t);
    if (std::hypot(screen.x - c.centre.x, screen.y - c.centre.y) <= c.radius + margin) return &*it;
  }
  return nullptr;
}

RangeCircles range_circles(const dovuzeruro::game_params::ShipRanges& ranges,
                           const qh_collab_ui::ShipAnnotationConfig& config) {
  RangeCircles out;
  const auto add = [&out](bool on, const std::optional<float>& metres, float factor, std::array<std::uint8_t, 3> colour,
                          float opacity, bool dashed) {
    if (!on || !metres) return;
    // Each add call fills at most one slot, so a further range needs room in circles. Ranges that
    // are switched off or absent leave no gap.
    out.circles[out.count++] = RangeCircle{*metres * factor, colour, opacity, dashed};
  };
  const auto& f = config.range_filter;
  // Detection comes in kilometres and the other ranges in metres. A detection of 12 km with
  // vis_coeff 0.9 gives a circle of 10800 metres.
  const std::optional<float> detection_m =
      ranges.detection_km ? std::optional<float>(*ranges.detection_km * 1000.0F) : std::nullopt;
  add(f.detection, detection_m, config.vis_coeff, {135, 206, 235}, 0.6F, true);
  add(f.main_battery, ranges.main_battery_m, config.gm_coeff, {180, 180, 180}, 0.5F, false);
  add(f.secondary_battery, ranges.secondary_battery_m, config.gs_coeff, {255, 165, 0}, 0.5F, false);
  add(f.torpedo, ranges.torpedo_range, 1.0F, {0, 200, 200}, 0.5F, false);
  add(f.radar, ranges.radar_range, 1.0F, {255, 255, 100}, 0.5F, false);
  add(f.hydro, ranges.sonar_range, 1.0F, {100, 255, 100}, 0.5F, false);
  return out;
}

std::optional<float> range_screen_radius(float metres, std::int32_t space_size, const MapTransform& t) {
  if (space_size <= 0) return std::nullopt;
  const float radius = board_state::metres_to_map(metres, space_size) * t.zoomed_scale();
  // Circles under one pixel, and radii that are not finite, are reported as nothing to draw.
  if (!std::isfinite(radius) || radius < 1.0F) return std::nullopt;
  return radius;
}

}  // namespace quillhaven::replay::tactics
