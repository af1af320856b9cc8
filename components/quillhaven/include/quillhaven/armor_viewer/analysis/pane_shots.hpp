#pragma once
// What one frame of an armor pane does with its shots and splash test: the click tools in their modes,
// shot meshes kept readable as the camera zooms, shots recomputed when the comparison changes, and the
// plate tooltip with the penetration check of the compared ships.

#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"

#include <cstdint>
#include <span>

namespace quillhaven::armor_viewer::analysis {

// A shot's mesh is rebuilt once the camera distance leaves this band around the distance it was built at.
inline constexpr float kShotRebuildMin = 0.7F;
inline constexpr float kShotRebuildMax = 1.4F;

// After a camera change: every shot's mesh again when any shot left its band. True when it rebuilt.
bool keep_shot_meshes_readable(armor_common::armor_viewer_state::ArmorPane& pane,
                               const armor_common::shots::ShotPorts& ports);

// A primary click in trajectory mode fires a shot, in splash mode runs the splash test.
void run_click_tools(armor_common::armor_viewer_state::ArmorPane& pane, const ViewportResponse& response, bool shift,
                     std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                     const armor_common::shots::ShotPorts& ports);

// Shots recomputed once for a changed comparison; meshes rebuilt when the marker opacity moved by more
// than 0.001 from `marker_opacity_before`.
void follow_comparison(armor_common::armor_viewer_state::ArmorPane& pane,
                       std::span<const armor_common::shots::PenCheckShip> ships, std::uint64_t compare_version,
                       float marker_opacity_before, const armor_common::shots::ShotPorts& ports);

// The shots' and the splash test's meshes after the scene was rebuilt under new ids.
void redraw_shot_overlays(armor_common::armor_viewer_state::ArmorPane& pane,
                          std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                          const armor_common::shots::ShotPorts& ports);

// The plate tooltip's body for these compared ships.
[[nodiscard]] PlateTooltipFn pen_check_tooltip(std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                                               MaterialNameFn material_name);

}  // namespace quillhaven::armor_viewer::analysis
