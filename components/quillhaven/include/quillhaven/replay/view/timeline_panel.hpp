#pragma once
// The overlay's event timeline panel: the inspector's renderer event list over a window's shared state.

#include "quillhaven/replay/timeline_view/timeline_view.hpp"

#include <functional>

namespace quillhaven::state::ui_memory {
class UiMemory;
}

namespace quillhaven::replay::view {

struct MapFrame;

// Draws the event timeline panel of `frame`'s window; a clicked row seeks there. `export_control` is the
// timeline's export control beside the heading, may be empty. `memory` must outlive the function.
std::function<void(MapFrame& frame)> event_timeline_panel(
    state::ui_memory::UiMemory& memory, std::function<void(const timeline_view::TimelineFilter&)> export_control);

}  // namespace quillhaven::replay::view
