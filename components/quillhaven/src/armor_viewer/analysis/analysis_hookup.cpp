/*
 * Applies what the analysis panel returned to the active pane: range edits, shot removal and plate
 * or zone isolation. Range edits come first, then removals, then the isolation switches, after
 * which visibility is derived once from the crossed plates of the isolating shots. The overlays
 * are redrawn only when isolation was requested or visibility was cleared.
 */
#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::armor_viewer::analysis {

namespace {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::ShotTrajectory;

// One shot with either flag is enough to keep the pane isolated.
bool isolates(const ArmorPane& pane) {
  return std::ranges::any_of(pane.trajectories,
                             [](const ShotTrajectory& shot) { return shot.isolate_plates || shot.isolate_zones; });
}

void clear_visibility(ArmorPane& pane) {
  pane.group_visibility.clear();
  pane.plate_visibility.clear();
}

void remove_shot_mesh(ArmorPane& pane, const ShotTrajectory& shot) {
  // A shot may have no mesh, and then there is nothing to take out of the viewport.
  if (shot.mesh) viewport_3d::remove_viewport_mesh(pane.viewport, *shot.mesh);
}

}  // namespace

// Rebuilds visibility from the union of what the isolating shots cross, so a plate stays shown if
// any one of them needs it.
void recompute_isolation(ArmorPane& pane) {
  // Taken before any change, so that the undo entry holds the previous visibility.
  pane.push_undo();
  if (!isolates(pane)) {
    clear_visibility(pane);
    return;
  }
  std::set<std::string, std::less<>> zones;
  std::set<state::armor_viewer::PlateKey> plates;
  for (const ShotTrajectory& shot : pane.trajectories) {
    for (const auto& plate : shot.plates) {
      if (shot.isolate_zones) zones.insert(plate.zone);
      if (shot.isolate_plates)
        plates.insert(state::armor_viewer::PlateKey::of(plate.zone, plate.material, plate.thickness));
    }
  }
  // Without loaded armour there are no groups to walk, and visibility is left as it was.
  if (!pane.loaded) return;
  // Only hidden thicknesses are written below, so old entries must go first or a plate hidden by
  // an earlier isolation would stay hidden. Group entries need no clearing, since each loaded
  // group is assigned anew.
  pane.plate_visibility.clear();
  for (const auto& zone : pane.loaded->zone_thicknesses) {
    const bool whole_zone = zones.contains(zone.zone);
    for (const auto& group : zone.materials) {
      const state::armor_viewer::PlateGroup key{zone.zone, group.material};
      // Zone isolation outranks plate isolation: the group is shown with all its thicknesses, even
      // if another shot isolates single plates in it.
      if (whole_zone) {
        pane.group_visibility[key] = true;
        continue;
      }
      const auto crossed = [&](std::int32_t tenths) { return plates.contains({zone.zone, group.material, tenths}); };
      if (!std::ranges::any_of(group.thicknesses, crossed)) {
        pane.group_visibility[key] = false;
        continue;
      }
      pane.group_visibility[key] = true;
      for (const std::int32_t tenths : group.thicknesses) {
        // For a group with thicknesses 190 and 250 where only 190 is crossed, the group is shown
        // and 250 alone is hidden.
        if (!crossed(tenths)) pane.plate_visibility[{zone.zone, group.material, tenths}] = false;
      }
    }
  }
}

// Returns true when the overlays were redrawn here. Range edits and the removal of a non-isolating
// shot do not cause that.
bool apply_analysis_output(ArmorPane& pane, const AnalysisPanelOutput& output,
                           std::span<const armor_common::shots::PenCheckShip> ships,
                           armor_common::ship_loading::PaneScene& scene,
                           const armor_common::shots::ShotPorts& shot_ports) {
  auto& shots = pane.trajectories;
  if (output.default_range) pane.trajectory_range_km = *output.default_range;

  for (const auto& [index, range_km] : output.range_changes) {
    // Ignores stale indices and changes of 0.01 km or less, so 12.0 to 12.005 does not recompute
    // the shot. The negated form also turns away a NaN range.
    if (index >= shots.size() || !(std::abs(range_km - shots[index].range_km) > 0.01F)) continue;
    shots[index].range_km = range_km;
    armor_common::shots::recompute_trajectory(shots[index], ships, pane, shot_ports);
  }

  // Removing the last isolating shot shows every plate again, and the scene must be drawn so.
  bool visibility_cleared = false;
  if (output.delete_arc) {
    // Must be read before the erase, since afterwards the shot's flags are gone and the transition
    // could not be detected.
    const bool isolated = isolates(pane);
    const auto found = std::ranges::find(shots, *output.delete_arc, &ShotTrajectory::number);
    if (found != shots.end()) {
      // The mesh handle lives in the shot, so the mesh has to leave the viewport before the shot
      // is erased.
      remove_shot_mesh(pane, *found);
      shots.erase(found);
    }
    if (isolated && !isolates(pane)) {
      clear_visibility(pane);
      visibility_cleared = true;
    }
  }
  if (output.clear_all) {
    const bool isolated = isolates(pane);
    armor_common::shots::clear_trajectories(pane);
    if (isolated) {
      clear_visibility(pane);
      visibility_cleared = true;
    }
  }

  // Counts requests, not actual differences, so switching a flag to the value it already has still
  // recomputes and redraws.
  const bool isolation_changed = !output.plate_isolation.empty() || !output.zone_isolation.empty() ||
                                 output.isolate_all_plates || output.isolate_all_zones;
  for (const auto& [index, on] : output.plate_isolation) {
    if (index >= shots.size()) continue;
    shots[index].isolate_plates = on;
    // A shot isolates either plates or zones, never both; switching one on clears the other. As
    // the zone requests run later, they win if both arrive for the same shot.
    if (on) shots[index].isolate_zones = false;
  }
  for (const auto& [index, on] : output.zone_isolation) {
    if (index >= shots.size()) continue;
    shots[index].isolate_zones = on;
    if (on) shots[index].isolate_plates = false;
  }
  if (output.isolate_all_plates) {
    for (auto& shot : shots) {
      shot.isolate_plates = true;
      shot.isolate_zones = false;
    }
  }
  if (output.isolate_all_zones) {
    for (auto& shot : shots) {
      shot.isolate_plates = false;
      shot.isolate_zones = true;
    }
  }
  // Called once after all switches are settled, so a batch of them makes a single undo step.
  if (isolation_changed) recompute_isolation(pane);

  if (!isolation_changed && !visibility_cleared) return false;
  scene.draw_overlays(pane);
  return true;
}

void show_analysis_panel(const AnalysisPanelInputs& inputs, const AnalysisPanelPort& panel,
                         armor_common::ship_loading::PaneScene& scene,
                         const armor_common::shots::ShotPorts& shot_ports) {
  // An unset panel yields a default output. The panel runs even if there is no active pane, in
  // which case its output is dropped.
  const AnalysisPanelOutput output = panel ? panel(inputs) : AnalysisPanelOutput{};
  ArmorPane* pane = inputs.viewer.pane(inputs.viewer.active_pane);
  if (pane == nullptr) return;
  apply_analysis_output(*pane, output, inputs.viewer.compare_ships, scene, shot_ports);
}

}  // namespace quillhaven::armor_viewer::analysis
