#pragma once
// How the analysed shells' paths look in the 3D view: a colour per attacker, brightened and widened for
// what the salvo log selected, faded for the rest.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace quillhaven::replay::realtime_armor_viewer {

using armor_common::armor_viewer_state::ShotTrajectory;
using armor_common::armor_viewer_state::TrajectoryColor;

// The attacker's position in the viewer's attacker list modulo 8; 0 for a ship not in the list.
std::uint32_t trajectory_color_slot(const RealtimeArmorViewer& viewer, EntityId attacker);

// Colour and line width (`factor`) of the path `trajectory` of salvo `key` (none: a path of no listed
// salvo) under the selection.
TrajectoryColor trajectory_style(const SalvoSelection& selection, std::optional<SalvoKey> key, std::uint64_t trajectory,
                                 const std::array<float, 4>& base);

// The pane's overlay entry of a path; null when it was dropped.
const ShotTrajectory* find_overlay(const RealtimeArmorViewer& viewer, std::uint64_t trajectory);

// Every overlay drawn again in its style for the current selection.
void restyle_trajectories(RealtimeArmorViewer& viewer);

}  // namespace quillhaven::replay::realtime_armor_viewer
