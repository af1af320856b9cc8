#pragma once
// Where a tactics board's map sits in its area and how big things on it are on screen: the square map
// area with its scale, the frame's transform, the screen circles of capture points and the range circles
// of ship markers. Drawing and hit-testing use these same numbers.

#include "quillhaven/replay/board_state/board_state.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dovuzeruro::game_params {
struct ShipRanges;
}

namespace quillhaven::replay::tactics {

using qh_collab_ui::CanvasPlacement;
using qh_collab_ui::MapTransform;
using qh_collab_ui::Point;
using qh_collab_ui::ScreenRect;

struct BoardLayout {
  ScreenRect region;  // the whole area that senses the pointer
  Point origin;       // screen point of map unit (0, 0) at pan 0
  float scale = 1.0F;
  float side = 0.0F;  // of the map square, 768 x scale
  ScreenRect clip;    // the square within the region
};

// Between zoom 1 and 2 the square grows from the area's smaller side to its larger one; the scale never
// drops below 0.1.
BoardLayout board_layout(ScreenRect region, float zoom);
MapTransform board_transform(const BoardLayout& layout, const board_state::MapViewState& view);
// What the zoom handler needs: the visible part of the square, so panning reaches every corner of the map.
CanvasPlacement board_placement(const BoardLayout& layout);

struct CapCircle {
  Point centre;
  float radius = 0.0F;  // screen points
};
CapCircle cap_screen_circle(const board_state::BoardCapPoint& point, std::int32_t space_size, const MapTransform& t);
// The last point (drawn on top) whose circle, widened by `margin`, holds `screen`.
const board_state::BoardCapPoint* cap_point_at(const std::vector<board_state::BoardCapPoint>& points,
                                               std::int32_t space_size, const MapTransform& t, Point screen,
                                               float margin = 0.0F);

// One circle of a ship marker's ranges.
struct RangeCircle {
  float metres = 0.0F;  // with the marker's factor applied
  std::array<std::uint8_t, 3> colour{};
  float opacity = 0.5F;
  bool dashed = false;
};
struct RangeCircles {
  std::array<RangeCircle, 6> circles{};
  std::size_t count = 0;
};
// The circles of the set toggles whose range the ship has, in the order detection, main battery,
// secondary, torpedo, radar, hydro.
RangeCircles range_circles(const dovuzeruro::game_params::ShipRanges& ranges,
                           const qh_collab_ui::ShipAnnotationConfig& config);
// None when the circle would be smaller than one point on screen (or the map has no size).
std::optional<float> range_screen_radius(float metres, std::int32_t space_size, const MapTransform& t);

}  // namespace quillhaven::replay::tactics
