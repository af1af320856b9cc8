#pragma once
// What the map view reaches of the annotation tools: drawing, hit-testing and editing annotations, the
// undo history, the drawing-tools palette and the edit popup. An empty member draws nothing and edits
// nothing, so the map works without them.

#include "quillhaven/replay/view/map_geometry.hpp"
#include "quillhaven/replay/window/window.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::replay::view {

struct MapFrame;

using session_steps::Annotation;
using window::Annotations;

// What the select tool did this frame.
struct AnnotationInteraction {
  std::optional<std::size_t> edited;  // a turn or handle edit finished
  std::vector<std::size_t> moved;     // a drag finished
  bool clicked = false;               // a primary click in select mode
};

// What a drawing tool finished this frame.
struct DrawInput {
  std::optional<Annotation> created;
  std::optional<std::size_t> erase;
};

// What the drawing-tools palette did this frame.
struct DrawingToolsResult {
  bool changed = false;  // its Undo changed the annotations
  bool cleared = false;  // its Clear All removed every annotation, id and owner
};

struct AnnotationPorts {
  // `space_size` is the map's side in world units, when known (measurement labels need it).
  std::function<void(MapFrame&, const Annotation&, std::optional<float> space_size)> draw_annotation;
  std::function<void(MapFrame&, const Annotation&)> draw_annotation_selection;
  std::function<void(MapFrame&, const Annotations&, Point map_position, std::optional<float> space_size)>
      draw_tool_preview;
  // Called with the session state's lock held; the local user's cursor is not drawn.
  std::function<void(MapFrame&, const session_steps::SessionState&)> draw_remote_cursors;
  // True while any ping is still visible.
  std::function<bool(MapFrame&, const std::vector<window::MapPing>&)> draw_pings;
  // The ship-placement tool's "Placing Friendly DD"-like label; none for other tools.
  std::function<std::optional<std::string>(const Annotations&)> ship_annotation_label;
  std::function<AnnotationInteraction(MapFrame&, Annotations&)> handle_annotation_interaction;
  std::function<DrawInput(MapFrame&, Annotations&)> handle_draw_input;
  std::function<void(Annotations&)> push_annotation_undo;
  // False when the history is empty.
  std::function<bool(Annotations&)> undo_annotations;
  // The annotation's bounding rectangle on screen.
  std::function<std::optional<ScreenRect>(const MapTransform&, const Annotation&)> annotation_screen_rect;
  std::function<void(Annotations&, std::size_t index, std::optional<Point> pointer,
                     const session_steps::Sender<session_steps::SessionAction>& session_tx)>
      annotation_edit_popup_body;
  std::function<DrawingToolsResult(Annotations&)> drawing_tools_window;
};

}  // namespace quillhaven::replay::view
