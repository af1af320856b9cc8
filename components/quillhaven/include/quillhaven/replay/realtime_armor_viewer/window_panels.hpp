#pragma once
// The viewer window's layout: the resizable side panel with the incoming-fire list, and the central 3D
// area, which shows the armor view once a model is installed and a placeholder before that.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include <functional>

namespace quillhaven::replay::realtime_armor_viewer {

inline constexpr float kSidePanelDefaultWidth = 250.0F;
inline constexpr float kSidePanelMinWidth = 200.0F;

// The 3D area's body once the armor is ready; drawn in the central child window.
using ArmorView = std::function<void(RealtimeArmorViewer&)>;

// What the central area shows this frame: the loading flag wins over a ready model (a reload).
enum class CentralState : std::uint8_t { Loading, Armor, Waiting };
[[nodiscard]] CentralState central_state(const RealtimeArmorViewer& viewer);

// Spinner and "Loading ship armor...", centred in the space left in the current window.
void show_armor_loading_state();
// "Waiting for ship data...", centred likewise.
void show_armor_waiting_state();

// The narrowest the side panel may be in the current language and font: 200 points, or wider when a
// checkbox's label would be cut.
[[nodiscard]] float side_panel_min_width();
// The side panel ("rtav_side_panel", at least side_panel_min_width(); its edge drags) and the central area.
void side_panel(RealtimeArmorViewer& viewer, const ArmorView& armor_view);

}  // namespace quillhaven::replay::realtime_armor_viewer
