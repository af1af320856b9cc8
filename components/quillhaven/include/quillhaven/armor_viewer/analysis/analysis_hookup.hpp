#pragma once
// The armor viewer's analysis panel as far as the tab is concerned: the panel (drawn by the armor
// analysis through a port) reports what the user did with the active pane's shots, and this applies it:
// new ranges, deleted shots, and plates or zones isolated to those a shot crossed.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_common/shots/shots.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillhaven::state::palette {
struct ShipCatalog;
}

namespace quillhaven::armor_viewer::analysis {

// What the user did in the analysis panel this frame; indices are into the active pane's shots.
struct AnalysisPanelOutput {
  std::optional<std::uint64_t> delete_arc;                   // a shot's number
  std::vector<std::pair<std::size_t, float>> range_changes;  // km
  std::vector<std::pair<std::size_t, bool>> plate_isolation;
  std::vector<std::pair<std::size_t, bool>> zone_isolation;
  std::optional<float> default_range;  // km, for the shots fired next
  bool clear_all = false;
  bool isolate_all_plates = false;
  bool isolate_all_zones = false;
};

// What the panel is drawn with.
struct AnalysisPanelInputs {
  armor_common::armor_viewer_state::ArmorViewerState& viewer;
  const MaterialNameFn& material_name;
  const state::palette::ShipCatalog* catalog = nullptr;
};
// Draws the window "Analysis" while `analysis_open` is set and reports what was done.
using AnalysisPanelPort = std::function<AnalysisPanelOutput(const AnalysisPanelInputs&)>;

// Applies the panel's output to the pane; its overlays are redrawn through `scene` when the plate
// visibility changed (an isolation change, or the last isolating shot removed). True when it redrew.
bool apply_analysis_output(armor_common::armor_viewer_state::ArmorPane& pane, const AnalysisPanelOutput& output,
                           std::span<const armor_common::shots::PenCheckShip> ships,
                           armor_common::ship_loading::PaneScene& scene,
                           const armor_common::shots::ShotPorts& shot_ports);

// Recomputes both visibility maps from the shots' isolation switches (with an undo step first): every
// zone a zone-isolating shot crossed, and of the plate-isolating shots' groups only the crossed plates.
void recompute_isolation(armor_common::armor_viewer_state::ArmorPane& pane);

// The panel (none: nothing is drawn), then its output applied to the active pane; the output is dropped
// when the active pane does not exist.
void show_analysis_panel(const AnalysisPanelInputs& inputs, const AnalysisPanelPort& panel,
                         armor_common::ship_loading::PaneScene& scene,
                         const armor_common::shots::ShotPorts& shot_ports);

}  // namespace quillhaven::armor_viewer::analysis
