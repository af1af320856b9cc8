#pragma once
// Turning a map canvas' pointer into changes of the map view and of its annotation layer: zoom, pan and the
// wheel turning a ship being placed; drawing with the active tool; selecting, moving and rotating; and the
// cursor over the canvas. Called once per frame with the layer's lock held; nothing here pushes an undo
// snapshot or adds and removes annotations: the window does that with what the calls return.

#include "qh_collab_ui/interaction/pointer.hpp"
#include "qh_collab_ui/types/annotation_layer.hpp"
#include "qh_collab_ui/types/geometry.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace qh_collab_ui {

inline constexpr float kHitRadius = 15.0F;             // map units: eraser and selection clicks
inline constexpr float kEndpointGrabRadius = 15.0F;    // screen pixels: a measurement's endpoints
inline constexpr float kRotationHandleOffset = 25.0F;  // screen pixels above the annotation's rectangle
inline constexpr float kRotationHandleRadius = 13.0F;  // screen pixels
inline constexpr float kMinShapeSize = 1.0F;           // map units; a shape must exceed it
inline constexpr float kZoomPerScroll = 0.01F;
inline constexpr float kYawPerScroll = 0.005F;  // radians
inline constexpr float kMinZoom = 1.0F;
inline constexpr float kMaxZoom = 10.0F;

// One window's view of its map; the window owns it.
struct MapViewState {
  Point pan;  // zoomed canvas units
  float zoom = 1.0F;
  friend bool operator==(const MapViewState&, const MapViewState&) = default;
};

// Fixed per kind of window.
struct MapViewOptions {
  std::optional<float> fixed_width;  // canvas width for the pan limit in place of the passed one
  float top_offset = 0.0F;           // canvas units above the map square
  float left_offset = 0.0F;          // canvas units left of it
  bool drag_pans = true;
  bool scroll_rotates_ship = true;
};

// Zoom about the pointer, drag panning (primary while nothing is selected, middle always), the double-click
// reset and the pan limit; with the ship tool the wheel turns the ship instead. `canvas_width` and
// `canvas_height` are canvas units. True when the zoom changed, a drag panned or a double-click reset.
bool handle_map_zoom(const PointerResponse& response, MapViewState& view, const CanvasPlacement& placement,
                     float canvas_width, float canvas_height, const MapViewOptions& options, AnnotationLayer* layer,
                     bool no_primary_pan);

// At most one of the two is present.
struct DrawOutcome {
  std::optional<std::size_t> erase;
  std::optional<Annotation> created;
};

// The active drawing tool's frame; changes only the tool's shape in progress.
DrawOutcome handle_draw_input(AnnotationLayer& layer, const PointerResponse& response, const MapTransform& transform);

struct InteractionOutcome {
  std::optional<std::size_t> rotation_done;  // its rotation ended in this frame
  std::vector<std::size_t> changed;          // moved in this frame
  bool clicked = false;                      // a click on the canvas was handled
};

// The Select tool's frame: selection, moving, rotation and a measurement's endpoints.
InteractionOutcome handle_annotation_interaction(AnnotationLayer& layer, const PointerResponse& response,
                                                 const MapTransform& transform);

// None leaves the cursor as it is.
std::optional<CanvasCursor> annotation_cursor_icon(const AnnotationLayer& layer, const PointerResponse& response,
                                                   const MapTransform& transform);

bool over_rotation_handle(const AnnotationLayer& layer, std::size_t index, const MapTransform& transform, Point screen);
// Moves by a delta in map units.
void translate_annotation(Annotation& annotation, float dx, float dy);
void select_only(AnnotationLayer& layer, std::size_t index);

}  // namespace qh_collab_ui
