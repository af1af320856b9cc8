/*
 * Draws the menu rows that choose what is displayed of a loaded ship: hull parts, hull upgrade,
 * modules and level of detail. Each row works on state passed in by reference, edits it in the
 * frame of the click and reports through `changed`, `requested` or `hover`, so the rows keep
 * nothing between frames. The plain widgets reuse fixed ids, which is why loops push an index
 * around each item. The rows are handed out together as a table of callables by hull_menu_rows.
 */
#include "quillhaven/armor_viewer/display_controls/hull_rows.hpp"

#include "dovuzeruro/export/export_types.hpp"
#include "plain_widgets.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace quillhaven::armor_viewer::display_controls {

namespace {

void label(std::string_view text) {
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::SameLine();
}

// A part without an entry counts as hidden, and find adds none, so merely drawing the list never
// grows the map.
bool shown(const HullPartVisibility& visibility, const std::string& part) {
  const auto found = visibility.find(part);
  return found != visibility.end() && found->second;
}

// The box's mark for a group of which only some parts are shown: a short bar through the box's centre.
void mixed_mark(ImVec2 box_min) {
  const float side = ImGui::GetFrameHeight();
  const ImVec2 centre{box_min.x + side / 2, box_min.y + side / 2};
  constexpr float kHalfLength = 3.5F;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(centre.x - kHalfLength, centre.y),
                                      ImVec2(centre.x + kHalfLength, centre.y), ImGui::GetColorU32(ImGuiCol_CheckMark),
                                      2.0F);
}

void hull_group_section(std::string_view group, const std::vector<std::string>& parts, HullPartVisibility& visibility,
                        bool& changed, std::optional<state::armor_viewer::HighlightTarget>& hover) {
  // With one of three parts shown, `all` is false and `any` is true, so the box is empty and gets
  // the bar. An empty group gives `all` true and `any` false: a ticked box without a bar.
  const bool all = std::ranges::all_of(parts, [&](const std::string& p) { return shown(visibility, p); });
  const bool any = std::ranges::any_of(parts, [&](const std::string& p) { return shown(visibility, p); });
  // Open state by group name, which is the program's own category name, so it outlives a new part list.
  ImGui::PushID("hull_group");
  ImGui::PushID(group.data(), group.data() + group.size());
  // The overlap flag lets the checkbox on the same line take clicks where the node's hit area
  // reaches under it.
  const bool open = ImGui::TreeNodeEx("##section", ImGuiTreeNodeFlags_AllowItemOverlap);
  ImGui::SameLine();
  // ImGui flips this copy on a click, so a mixed group starts from false and its first click shows
  // every part; the next click hides them all.
  bool state = all;
  if (ImGui::Checkbox("##group", &state)) {
    for (const std::string& part : parts) visibility[part] = state;
    changed = true;
  }
  // IsItemHovered speaks of the last item only, so it is read once after the box and again after
  // the title.
  bool over = ImGui::IsItemHovered();
  if (any && !all) mixed_mark(ImGui::GetItemRectMin());
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::TextUnformatted(group.data(), group.data() + group.size());
  over = over || ImGui::IsItemHovered();
  // Written only while the pointer is over the group and never cleared here, so an earlier value
  // stays when nothing is hovered.
  if (over) hover = state::armor_viewer::HullPartsHighlight{parts};
  if (open) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      bool part_shown = shown(visibility, parts[i]);
      bool part_over = false;
      if (plain_checkbox(parts[i], part_shown, &part_over)) {
        visibility[parts[i]] = part_shown;
        changed = true;
      }
      if (part_over) hover = state::armor_viewer::HullPartsHighlight{{parts[i]}};
      ImGui::PopID();
    }
    // TreeNodeEx pushes onto the id stack only when it returns true, so the pop belongs inside
    // this branch.
    ImGui::TreePop();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

void hull_visibility_row(const std::vector<std::string>& names, HullPartVisibility& visibility, bool& hull_opaque,
                         bool& changed) {
  const std::string all(quillhaven_i18n::text("ui.armor.all_btn"));
  const std::string none(quillhaven_i18n::text("ui.armor.none_btn"));
  const std::string opaque(quillhaven_i18n::text("ui.armor.opaque"));
  const auto set_all = [&](bool state) {
    for (const std::string& name : names) visibility[name] = state;
    changed = true;
  };
  // The part after ## is not drawn but counts towards the id, which keeps the controls apart even
  // where two translations read alike.
  if (ImGui::Button((all + "##hull_all").c_str())) set_all(true);
  ImGui::SameLine();
  if (ImGui::Button((none + "##hull_none").c_str())) set_all(false);
  ImGui::SameLine();
  if (ImGui::Checkbox((opaque + "##hull_opaque").c_str(), &hull_opaque)) changed = true;
}

void upgrade_selector_row(const LoadedArmorShip& ship, std::optional<std::string>& selected_upgrade,
                          ComponentChoices& module_choices, bool& changed) {
  label(quillhaven_i18n::text("ui.armor.upgrade"));
  ImGui::PushID("upgrade_row");
  for (std::size_t i = 0; i < ship.upgrade_options.size(); ++i) {
    const auto& option = ship.upgrade_options[i];
    // Without a choice the first option counts as selected, and clicking it changes nothing, so
    // `selected_upgrade` stays empty. A name that is not in the list leaves every option
    // unselected.
    const bool selected = selected_upgrade ? *selected_upgrade == option.name : i == 0;
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (plain_selectable(option.label, selected) && !selected) {
      selected_upgrade = option.name;
      // Module picks belong to the previous upgrade; once cleared, each module row falls back to
      // its first entry.
      module_choices.clear();
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

// Only the item index is pushed as an id here, so a caller that draws several kinds in one window
// needs to push an id around each call.
void module_selector_row(ComponentType kind, const std::vector<std::string>& modules, ComponentChoices& module_choices,
                         bool& changed) {
  const std::string kind_name(armor_common::ship_loading::module_kind_label(kind));
  label(kind_name + ":");
  const auto chosen = module_choices.find(kind);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    // A kind without an entry shows its first module as chosen, the same fallback as for the
    // upgrade.
    const bool selected = chosen == module_choices.end() ? i == 0 : chosen->second == modules[i];
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (plain_selectable(kind_name + " " + armor_common::ship_loading::option_letter(i), selected) && !selected) {
      module_choices[kind] = modules[i];
      changed = true;
    }
    // The button shows only the kind and a letter, so the tooltip is where the module's real name
    // appears.
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(modules[i].data(), modules[i].data() + modules[i].size());
      ImGui::EndTooltip();
    }
    ImGui::PopID();
  }
}

void lod_selector_row(const LoadedArmorShip& ship, std::uint64_t& lod, std::optional<std::uint64_t>& requested) {
  label("LOD:");
  ImGui::PushID("lod_row");
  for (std::uint64_t i = 0; i < ship.lod_count; ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const bool selected = i == lod;
    if (plain_selectable(i == 0 ? std::string("0 (highest)") : std::to_string(i), selected) && !selected) {
      // `lod` moves at once, so the next frame marks the new level and a repeated click on it
      // makes no second request.
      lod = i;
      requested = i;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

void hull_group_list(const LoadedArmorShip& ship, HullPartVisibility& visibility, bool& changed,
                     std::optional<state::armor_viewer::HighlightTarget>& hover) {
  for (const auto& [category, parts] : ship.hull_mesh_names) {
    // All groups write to one map keyed by part name, so a name listed in two groups would share a
    // single state.
    hull_group_section(dovuzeruro::model_export::mesh_category_name(category), parts, visibility, changed, hover);
  }
}

// The fields named combo receive rows of side-by-side selectables, not pop-up lists.
HullMenuRows hull_menu_rows() {
  HullMenuRows rows;
  rows.hull_visibility_buttons = hull_visibility_row;
  rows.upgrade_combo = upgrade_selector_row;
  rows.component_combo = module_selector_row;
  rows.lod_selector = lod_selector_row;
  rows.hull_group_tree = hull_group_list;
  return rows;
}

}  // namespace quillhaven::armor_viewer::display_controls
