/*
 * Applies one frame of pointer input to the map view: wheel zoom about the pointer, drag panning
 * and a double-click reset, in that order, then clamps the pan. With a ship being placed, the
 * wheel can turn the ship instead. Pan is kept in canvas units before placement.scale, which is
 * why screen distances are divided by it.
 */
#include "qh_collab_ui/interaction/interaction.hpp"

#include <algorithm>
#include <cmath>

namespace qh_collab_ui {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Keeps the zoomed map square covering the visible canvas.
Point clamp_pan(Point pan, float zoom, const CanvasPlacement& placement, float canvas_width, float canvas_height,
                const MapViewOptions& options) {
  const float scale = placement.scale;
  const float w = options.fixed_width.value_or(canvas_width) * scale;
  const float h = canvas_height * scale;
  const float visible_x = std::min(w, placement.canvas.width());
  const float visible_y = std::min(h, placement.canvas.height()) - scale * options.top_offset;
  // The limit is the part of the zoomed map that does not fit in view. When all of it fits the
  // difference is negative, the limit becomes 0 and the map stays at the left edge.
  const float limit_x = std::max(zoom * kMapSize - visible_x / scale, 0.0F);
  const float limit_y = std::max(zoom * kMapSize - visible_y / scale, 0.0F);
  // A NaN pan (or limit) falls back to the top-left corner.
  auto clamp = [](float v, float limit) {
    if (!std::isfinite(v) || !std::isfinite(limit)) return 0.0F;
    return std::clamp(v, 0.0F, limit);
  };
  return {clamp(pan.x, limit_x), clamp(pan.y, limit_y)};
}

}  // namespace

bool handle_map_zoom(const PointerResponse& response, MapViewState& view, const CanvasPlacement& placement,
                     float canvas_width, float canvas_height, const MapViewOptions& options, AnnotationLayer* layer,
                     bool no_primary_pan) {
  // Without a usable scale no screen distance means anything on the map.
  if (!(placement.scale > 0.0F) || !std::isfinite(placement.scale)) return false;
  // std::clamp would pass a NaN through, so it is replaced first.
  if (!std::isfinite(view.zoom)) view.zoom = kMinZoom;
  view.zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);
  bool changed = false;

  const float s = response.scroll;
  if (response.hover && s != 0.0F && std::isfinite(s)) {
    auto* ship = layer != nullptr && options.scroll_rotates_ship ? std::get_if<tool::PlaceShip>(&layer->tool) : nullptr;
    if (ship != nullptr) {
      ship->yaw += s * kYawPerScroll;
    } else {
      const float next = std::clamp((1.0F + s * kZoomPerScroll) * view.zoom, kMinZoom, kMaxZoom);
      if (next != view.zoom) {
        const Point x = *response.hover;
        if (finite(x)) {
          // The map point under the pointer stays under it.
          const Point q{(x.x - placement.canvas.min.x) / placement.scale - options.left_offset,
                        (x.y - placement.canvas.min.y) / placement.scale - options.top_offset};
          // The map point under the pointer is (pan + q) / zoom; solving for the pan that keeps it
          // at q gives this. With pan 0, q 100 and zoom going from 1 to 2, the new pan is 100. It
          // needs the old zoom, so view.zoom is assigned afterwards.
          view.pan = {next * (view.pan.x + q.x) / view.zoom - q.x, next * (view.pan.y + q.y) / view.zoom - q.y};
        }
        view.zoom = next;
        changed = true;
      }
    }
  }

  // With a layer, the primary button pans only under the Select tool with nothing selected,
  // leaving other drags to the tools. The middle button pans regardless.
  const bool primary_pan =
      !no_primary_pan && options.drag_pans &&
      (layer == nullptr || (std::holds_alternative<tool::Select>(layer->tool) && layer->selection.empty()));
  if ((primary_pan && response.dragged_with(PointerButton::Primary)) || response.dragged_with(PointerButton::Middle)) {
    view.pan = {view.pan.x - response.drag_delta.x / placement.scale,
                view.pan.y - response.drag_delta.y / placement.scale};
    changed = true;
  }

  if (response.double_clicked) {
    view = MapViewState{};
    changed = true;
  }

  // Runs even without input, so a changed canvas size is taken up too; the return value does not
  // report this correction.
  view.pan = clamp_pan(view.pan, view.zoom, placement, canvas_width, canvas_height, options);
  return changed;
}

}  // namespace qh_collab_ui
