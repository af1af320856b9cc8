/*
 * Carries the window's stored zoom and pan into the shared collab map-zoom handler and back. The
 * state is copied into the handler's own type, changed there from the pointer response, stored
 * again and compared with the old values, which gives the return value. The outer function does
 * this inside the annotations callback, because the handler also receives that layer.
 */
#include "quillhaven/replay/view/map_zoom.hpp"

#include <cmath>

namespace quillhaven::replay::view {

qh_collab_ui::MapViewOptions renderer_map_view_options(const CanvasPlacement& placement) {
  qh_collab_ui::MapViewOptions options;
  if (placement.layout.has_side_columns != 0) options.fixed_width = kMapSize;
  options.top_offset = kHeaderHeight;
  options.left_offset = placement.layout.left_inset;
  return options;
}

bool apply_map_zoom(window::MapViewState& zoom, const qh_collab_ui::PointerResponse& response,
                    const CanvasPlacement& placement, window::Annotations* layer) {
  const window::MapViewState before = zoom;
  qh_collab_ui::MapViewState view{{zoom.pan[0], zoom.pan[1]}, zoom.zoom};
  // One non-finite value resets zoom and pan together, so no NaN or infinity reaches the handler.
  if (!std::isfinite(view.zoom) || !std::isfinite(view.pan.x) || !std::isfinite(view.pan.y)) view = {};
  qh_collab_ui::handle_map_zoom(response, view, placement, placement.canvas_width, kCanvasHeight,
                                renderer_map_view_options(placement), layer, false);
  zoom.pan = {view.pan.x, view.pan.y};
  zoom.zoom = view.zoom;
  return zoom.zoom != before.zoom || zoom.pan != before.pan;
}

bool handle_map_zoom(MapFrame& frame, window::MapViewState& zoom) {
  return frame.window.annotations->with(
      [&](window::Annotations& layer) { return apply_map_zoom(zoom, frame.response, frame.placement, &layer); });
}

}  // namespace quillhaven::replay::view
