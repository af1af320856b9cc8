#pragma once
// Wheel zoom around the pointer, drag panning and the double-click reset of the map, until the annotation
// subsystem's handler (which also turns a ship being placed with the wheel) takes over.

#include "quillhaven/replay/view/map_view.hpp"

#include <optional>

namespace quillhaven::replay::view {

inline constexpr float kMinimumZoom = 1.0F;
inline constexpr float kMaximumZoom = 10.0F;
// One wheel step scrolls this many points: a step zooms by half.
inline constexpr float kScrollPointsPerStep = 50.0F;

// The pointer's part in one frame of the map.
struct MapZoomInput {
  std::optional<Point> pointer;  // screen points; none when unknown
  bool hovered = false;          // over the map area
  float scroll = 0.0F;           // points scrolled in this frame, positive away from the user
  bool dragging = false;         // the primary or middle button drags the map
  Point drag_delta;              // screen points moved in this frame
  bool double_clicked = false;   // a primary double-click on the map
};

// Applies one frame of input to `zoom` through `transform` (the transform of the frame, before the change);
// keeps zoom in 1..10 and the view inside the zoomed map. True when zoom or pan changed.
bool apply_map_zoom(window::MapViewState& zoom, const MapZoomInput& input, const MapTransform& transform);

// The `MapZoomHandler` of the program: reads the frame's pointer and the GUI's wheel, drag and double-click.
bool handle_map_zoom(MapFrame& frame, window::MapViewState& zoom);

}  // namespace quillhaven::replay::view
