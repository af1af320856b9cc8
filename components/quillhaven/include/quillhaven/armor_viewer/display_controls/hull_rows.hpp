#pragma once
// The rows of a pane's Hull pop-up: which hull parts are drawn and whether opaque, the hull upgrade, the
// module of each kind, the level of detail and the hull part groups. Each row changes the pane's fields
// it is given at once and raises its flag; none records an undo step.

#include "quillhaven/armor_viewer/hull_menu.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::armor_viewer::display_controls {

using armor_common::armor_viewer_state::ComponentType;

// "All", "None" and "Opaque": every part shown or hidden, the hull drawn opaque.
void hull_visibility_row(const std::vector<std::string>& names, HullPartVisibility& visibility, bool& hull_opaque,
                         bool& changed);

// "Upgrade:" and one label per upgrade option; none selected means the first. Choosing another upgrade
// forgets every module choice.
void upgrade_selector_row(const LoadedArmorShip& ship, std::optional<std::string>& selected_upgrade,
                          ComponentChoices& module_choices, bool& changed);

// "Main Battery:" and "Main Battery A", "Main Battery B", ... with the module names as hover texts; no
// choice for the kind means its first module.
void module_selector_row(ComponentType kind, const std::vector<std::string>& modules, ComponentChoices& module_choices,
                         bool& changed);

// "LOD:", "0 (highest)", 1, 2, ... below the ship's level count; a click on another level sets it and
// requests it.
void lod_selector_row(const LoadedArmorShip& ship, std::uint64_t& lod, std::optional<std::uint64_t>& requested);

// One folding section per hull part group with a box for the whole group (mixed when only some parts
// are shown) and one box per part; the group or part under the pointer becomes `hover`.
void hull_group_list(const LoadedArmorShip& ship, HullPartVisibility& visibility, bool& changed,
                     std::optional<state::armor_viewer::HighlightTarget>& hover);

// The Hull pop-up's rows as the pop-up takes them.
[[nodiscard]] HullMenuRows hull_menu_rows();

}  // namespace quillhaven::armor_viewer::display_controls
