/*
 * Draws the splash box list: groups with a checkbox each, their boxes below, and a row that
 * switches all of them. The ticks live in a map from box name to flag, next to show_splash_boxes,
 * which is recomputed after a click in the list. splash_box_panel first gathers the names of all
 * groups, then draws the All/None row and the scrolling list, so a click in that row already shows
 * in the list below it. `changed` is only ever set to true, so one flag can collect the clicks of
 * several calls.
 */
#include "list_widgets.hpp"
#include "quillhaven/app/ui_text/value_slider.hpp"
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::armor_viewer::armor_lists {

namespace {

constexpr float kSplashPanelMinWidth = 220.0F;

using Visibility = std::unordered_map<std::string, bool>;

// An absent name counts as off, the opposite of the armor lists' maps.
bool ticked(const Visibility& visibility, std::string_view name) {
  const auto found = visibility.find(std::string(name));
  return found != visibility.end() && found->second;
}

bool any_ticked(const Visibility& visibility, std::span<const std::string_view> names) {
  return std::ranges::any_of(names, [&](std::string_view name) { return ticked(visibility, name); });
}

void splash_group(const armor_common::splash::SplashBoxGroup& group, Visibility& visibility,
                  std::span<const std::string_view> names, bool& show_splash_boxes, bool& changed,
                  std::optional<state::armor_viewer::HighlightTarget>& hover) {
  const auto on = [&](const std::string& name) { return ticked(visibility, name); };
  // A group without boxes counts as all on.
  const bool all_on = std::ranges::all_of(group.box_names, on);
  const bool any_on = std::ranges::any_of(group.box_names, on);
  const bool open = overlapped_tree_node("##splash_box_group");
  ImGui::SameLine();
  bool box = all_on;
  if (mixed_checkbox("##group", box, any_on && !all_on)) {
    for (const std::string& name : group.box_names) visibility[name] = box;
    // Asks about the names of all groups, not just this one: emptying one group leaves the boxes
    // showing while another still has a tick.
    show_splash_boxes = any_ticked(visibility, names);
    changed = true;
  }
  if (ImGui::IsItemHovered()) hover = state::armor_viewer::SplashBoxesHighlight{group.box_names};
  ImGui::SameLine();
  const std::string label = group.label + " (" + std::to_string(group.box_names.size()) + ")";
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  if (ImGui::IsItemHovered()) hover = state::armor_viewer::SplashBoxesHighlight{group.box_names};
  // A closed node pushed nothing, so TreePop must not run here.
  if (!open) return;
  for (std::size_t i = 0; i < group.box_names.size(); ++i) {
    const std::string& name = group.box_names[i];
    ImGui::PushID(static_cast<int>(i));
    // Read from the map again, so the rows follow a click on the group's box in the same frame.
    bool row = ticked(visibility, name);
    // The label is for display only; the map and the highlight use the box name, and the index id
    // keeps rows with equal labels apart.
    const PlainCheckbox drawn = plain_checkbox("##box", armor_common::splash::splash_zone_label(name), row);
    if (drawn.clicked) {
      visibility[name] = row;
      show_splash_boxes = any_ticked(visibility, names);
      changed = true;
    }
    if (drawn.hovered) hover = state::armor_viewer::SplashBoxesHighlight{{name}};
    ImGui::PopID();
  }
  ImGui::TreePop();
}

}  // namespace

void show_splash_box_list(std::span<const armor_common::splash::SplashBoxGroup> groups, Visibility& visibility,
                          std::span<const std::string_view> names, bool& show_splash_boxes, bool& changed,
                          std::optional<state::armor_viewer::HighlightTarget>& hover) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    splash_group(groups[i], visibility, names, show_splash_boxes, changed, hover);
    ImGui::PopID();
  }
}

void splash_all_none_row(std::span<const std::string_view> names, Visibility& visibility, bool& show_splash_boxes,
                         bool& changed) {
  const auto set_all = [&](bool on) {
    show_splash_boxes = on;
    for (const std::string_view name : names) visibility[std::string(name)] = on;
    changed = true;
  };
  if (text_button(quillhaven_i18n::text("ui.armor.all_btn"), "all", true)) set_all(true);
  ImGui::SameLine();
  if (text_button(quillhaven_i18n::text("ui.armor.none_btn"), "none", true)) set_all(false);
}

ListChange splash_box_panel(armor_common::armor_viewer_state::ArmorPane& pane,
                            std::span<const armor_common::splash::SplashBoxGroup> groups) {
  // These are views into the strings of `groups`, which must stay unchanged while the panel is
  // drawn; the visibility map makes its own copies as keys.
  std::vector<std::string_view> names;
  for (const armor_common::splash::SplashBoxGroup& group : groups)
    names.insert(names.end(), group.box_names.begin(), group.box_names.end());
  ListChange out;
  splash_all_none_row(names, pane.splash_box_visibility, pane.show_splash_boxes, out.changed);
  ImGui::Separator();
  ImGui::Dummy(ImVec2(kSplashPanelMinWidth, 0));
  list_scroll_area("splash_box_scroll", kSplashPanelMinWidth, [&] {
    show_splash_box_list(groups, pane.splash_box_visibility, names, pane.show_splash_boxes, out.changed, out.hover);
  });
  return out;
}

void show_marker_opacity_row(float& marker_opacity) {
  const auto label = quillhaven_i18n::text("ui.armor.marker_opacity");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  // AlwaysClamp holds typed-in values to 0 to 1 as well, not just dragged ones.
  app::ui_text::value_slider("##marker_opacity", marker_opacity, 0.0F, 1.0F, "%.2f", ImGuiSliderFlags_AlwaysClamp);
}

}  // namespace quillhaven::armor_viewer::armor_lists
