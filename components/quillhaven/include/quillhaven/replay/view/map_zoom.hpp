#pragma once
// The renderer map's wheel zoom about the pointer, drag panning, the double-click reset and the wheel turning
// a ship being placed: the annotation canvas's handler with the renderer canvas's options.

#include "quillhaven/replay/view/map_view.hpp"

#include "qh_collab_ui/interaction/interaction.hpp"

namespace quillhaven::replay::view {

// The header above the map, the left roster column when shown, and the map's own width for the pan limit
// while a side panel is shown.
qh_collab_ui::MapViewOptions renderer_map_view_options(const CanvasPlacement& placement);

// One frame of the pointer applied to `zoom`; a non-finite zoom or pan starts from the whole map. With a
// layer, primary drags pan only while nothing is selected under the Select tool. True when zoom or pan changed.
bool apply_map_zoom(window::MapViewState& zoom, const qh_collab_ui::PointerResponse& response,
                    const CanvasPlacement& placement, window::Annotations* layer);

// The `MapZoomHandler` of the program: the frame's pointer with the window's layer.
bool handle_map_zoom(MapFrame& frame, window::MapViewState& zoom);

}  // namespace quillhaven::replay::view
