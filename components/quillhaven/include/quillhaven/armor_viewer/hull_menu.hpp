#pragma once
// The Hull drop-down of a pane's control strip: hull part visibility, the hull upgrade and component
// choices, the camouflage chooser, the level of detail and the hull group tree. It changes the pane's
// fields for its rows at once and reports what changed; the strip hands that on as the pane's requests.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillhaven::armor_viewer {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::LoadedArmorShip;
using dovuzeruro::model_export::CamoSchemeInfo;

struct HullMenuOutput {
  std::optional<std::uint64_t> lod_choice;
  std::optional<state::armor_viewer::HighlightTarget>
      highlight_request;  // the hull part under the pointer in the group tree
  bool parts_changed = false;
  bool upgrade_changed = false;
  bool components_changed = false;
  bool camo_changed = false;
};

using HullPartVisibility = std::unordered_map<std::string, bool>;
using ComponentChoices = std::unordered_map<armor_common::armor_viewer_state::ComponentType, std::string>;

// The drop-down's rows that the display controls draw; an empty one draws nothing. Each sets `changed`
// (or its out value) when the user changed something.
struct HullMenuRows {
  std::function<void(const std::vector<std::string>& names, HullPartVisibility& visibility, bool& hull_opaque,
                     bool& changed)>
      hull_visibility_buttons;
  std::function<void(const LoadedArmorShip& ship, std::optional<std::string>& selected_upgrade,
                     ComponentChoices& component_choices, bool& changed)>
      upgrade_combo;
  std::function<void(armor_common::armor_viewer_state::ComponentType type, const std::vector<std::string>& alternatives,
                     ComponentChoices& component_choices, bool& changed)>
      component_combo;
  std::function<void(const LoadedArmorShip& ship, std::uint64_t& hull_lod, std::optional<std::uint64_t>& chosen)>
      lod_selector;
  std::function<void(const LoadedArmorShip& ship, HullPartVisibility& visibility, bool& changed,
                     std::optional<state::armor_viewer::HighlightTarget>& highlight)>
      hull_group_tree;
};

// Every hull part name of the ship, group by group in group order.
[[nodiscard]] std::vector<std::string> hull_part_names(const LoadedArmorShip& ship);

// The camouflages of one group (0 the ship's own, 1 universal, 2 expendable, 3 other) by lower-cased
// name; equal names keep the ship's order.
[[nodiscard]] std::vector<const CamoSchemeInfo*> camo_group_entries(std::span<const CamoSchemeInfo> infos,
                                                                    std::uint8_t group);

// "Camo:" and, while a decode is pending, a small spinner.
void camo_heading(const ArmorPane& pane);

// Draws the drop-down's body into the current popup or window.
HullMenuOutput hull_popup_contents(ArmorPane& pane, const LoadedArmorShip& ship, const HullMenuRows& rows);

// Where a strip hands the drop-down's output: the tab's per-pane requests and its own two slots.
struct HullMenuHandOver {
  std::optional<tab::ModelUpdateRequest>& model_update;
  std::optional<std::uint64_t>& upgrade_change;  // pane id
  std::optional<std::uint64_t>& camo_change;     // pane id
  std::optional<state::armor_viewer::HighlightTarget>& highlight_request;
  bool& hull_visibility_changed;
};

// The armor tab's strip passes everything on; the realtime view's toolbar (`all_requests` off) passes
// part visibility, the highlight, the level of detail and the upgrade only.
void hand_over_hull_menu(const HullMenuOutput& output, std::uint64_t pane_id, HullMenuHandOver slots,
                         bool all_requests = true);

}  // namespace quillhaven::armor_viewer
