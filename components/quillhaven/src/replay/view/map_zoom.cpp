#include "quillhaven/replay/view/map_zoom.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quillhaven::replay::view {
namespace {

// Pan is in zoomed map units: the view shows map units pan / zoom to (pan + 768) / zoom on each axis.
float clamp_pan(float pan, float zoom) {
  const float limit = kMapSize * (zoom - 1.0F);
  if (!std::isfinite(pan)) return 0.0F;
  return std::clamp(pan, 0.0F, std::max(limit, 0.0F));
}

}  // namespace

bool apply_map_zoom(window::MapViewState& zoom, const MapZoomInput& input, const MapTransform& transform) {
  const window::MapViewState before = zoom;
  float z = std::isfinite(zoom.zoom) ? std::clamp(zoom.zoom, kMinimumZoom, kMaximumZoom) : kMinimumZoom;
  Point pan{zoom.pan[0], zoom.pan[1]};

  if (input.double_clicked) {
    z = kMinimumZoom;
    pan = {};
  } else {
    if (input.hovered && input.scroll != 0.0F && std::isfinite(input.scroll)) {
      const float next = std::clamp(z * (1.0F + input.scroll * 0.01F), kMinimumZoom, kMaximumZoom);
      // The map point under the pointer stays under it.
      if (input.pointer && transform.scale > 0.0F && transform.zoom > 0.0F) {
        MapTransform current = transform;
        current.zoom = z;
        current.pan = pan;
        const Point anchor = current.screen_to_map(*input.pointer);
        pan = {pan.x + (next - z) * anchor.x, pan.y + (next - z) * anchor.y};
      }
      z = next;
    }
    if (input.dragging && transform.scale > 0.0F) {
      pan = {pan.x - input.drag_delta.x / transform.scale, pan.y - input.drag_delta.y / transform.scale};
    }
  }
  zoom.zoom = z;
  zoom.pan = {clamp_pan(pan.x, z), clamp_pan(pan.y, z)};
  return zoom.zoom != before.zoom || zoom.pan != before.pan;
}

bool handle_map_zoom(MapFrame& frame, window::MapViewState& zoom) {
  const ImGuiIO& io = ImGui::GetIO();
  MapZoomInput input;
  input.pointer = frame.pointer;
  input.hovered = frame.hovered;
  input.scroll = frame.hovered ? io.MouseWheel * kScrollPointsPerStep : 0.0F;
  const bool middle = frame.hovered && ImGui::IsMouseDragging(ImGuiMouseButton_Middle);
  input.dragging = frame.dragging || middle;
  input.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};
  input.double_clicked = frame.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return apply_map_zoom(zoom, input, frame.transform);
}

}  // namespace quillhaven::replay::view
