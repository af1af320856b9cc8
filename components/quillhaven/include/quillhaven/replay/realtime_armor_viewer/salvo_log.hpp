#pragma once
// The viewer's side panel: the followed ship's health and hit strip, the attacker filter, and the list of
// incoming salvos with their shell rows and the selected shell's details.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

namespace quillhaven::replay::realtime_armor_viewer {

// The incoming-fire list for this frame, in the current ImGui window.
void incoming_fire_list(RealtimeArmorViewer& viewer);

}  // namespace quillhaven::replay::realtime_armor_viewer
