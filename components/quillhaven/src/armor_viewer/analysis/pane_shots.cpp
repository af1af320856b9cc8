/*
 * Keeps a pane's shots and splash results in step with clicks, camera distance, the comparison
 * ships and marker opacity, and leaves the firing and mesh building to the shots module. It also
 * builds the tooltip callback that shows the penetration table for a plate.
 */
#include "quillhaven/armor_viewer/analysis/pane_shots.hpp"

#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillhaven::armor_viewer::analysis {

using armor_common::armor_viewer_state::ArmorPane;

// Compares the camera distance with the one each mesh was built at: built at 100 and viewed from
// 150 gives a ratio of 1.5. One shot outside the limits rebuilds the meshes of the whole pane.
bool keep_shot_meshes_readable(ArmorPane& pane, const armor_common::shots::ShotPorts& ports) {
  const float distance = pane.viewport.camera.distance;
  const bool outside =
      std::ranges::any_of(pane.trajectories, [&](const armor_common::armor_viewer_state::ShotTrajectory& shot) {
        // The floor avoids division by zero for a shot whose build distance is 0.
        const float ratio = distance / std::max(shot.built_at_distance, 1e-6F);
        // Negated so that a NaN ratio counts as outside.
        return !(ratio >= kShotRebuildMin && ratio <= kShotRebuildMax);
      });
  if (!outside) return false;
  armor_common::shots::rebuild_trajectory_meshes(pane, ports);
  return true;
}

// The two modes are independent, so with both on a single click fires a shot and runs the splash
// analysis.
void run_click_tools(ArmorPane& pane, const ViewportResponse& response, bool shift,
                     std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                     const armor_common::shots::ShotPorts& ports) {
  if (!response.clicked_primary || !response.pointer) return;
  const armor_common::shots::ShotClick click{response.rect, *response.pointer, shift};
  if (pane.trajectory_mode) armor_common::shots::fire_trajectory_shot(pane, ships, click, ports);
  if (pane.splash_mode) armor_common::shots::run_splash_analysis(pane, ships, ifhe, click, ports);
}

// marker_opacity_before must be read before the controls that may change the opacity have run,
// otherwise the difference is always zero.
void follow_comparison(ArmorPane& pane, std::span<const armor_common::shots::PenCheckShip> ships,
                       std::uint64_t compare_version, float marker_opacity_before,
                       const armor_common::shots::ShotPorts& ports) {
  const bool changed = compare_version != pane.trajectory_ships_version;
  // Before re-firing, so the shots' results carry the comparison they were fired for.
  pane.trajectory_ships_version = compare_version;
  if (changed) {
    for (auto& shot : pane.trajectories) armor_common::shots::recompute_trajectory(shot, ships, pane, ports);
  }
  // Opacity affects only the drawn meshes, so they are rebuilt without recomputing the shots.
  // Changes up to 0.001 are ignored.
  if (std::abs(pane.marker_opacity - marker_opacity_before) > 0.001F)
    armor_common::shots::rebuild_trajectory_meshes(pane, ports);
}

void redraw_shot_overlays(ArmorPane& pane, std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                          const armor_common::shots::ShotPorts& ports) {
  armor_common::shots::rebuild_trajectory_meshes(pane, ports);
  armor_common::shots::rebuild_splash_meshes(pane, ships, ifhe, ports);
}

// The returned function keeps a view of ships, not a copy, so the array behind it must outlive the
// function. The ifhe flag is fixed at the value given here.
PlateTooltipFn pen_check_tooltip(std::span<const armor_common::shots::PenCheckShip> ships, bool ifhe,
                                 MaterialNameFn material_name) {
  return [ships, ifhe, names = std::move(material_name)](const dovuzeruro::model_export::PlateInfo& plate) {
    show_pen_check_table(plate, ships, ifhe, names);
  };
}

}  // namespace quillhaven::armor_viewer::analysis
