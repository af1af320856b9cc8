/*
 * Draws the contents of a pane's hull popup with ImGui and reports what the user changed. The row
 * callbacks and the camouflage chooser write choices straight into the ArmorPane and raise flags
 * in a HullMenuOutput, which hand_over_hull_menu turns into requests for the caller. The output
 * starts empty on each call while the pane keeps its values, so the flags have to be handed over
 * after every draw or a change goes unnoticed.
 */
#include "quillhaven/armor_viewer/hull_menu.hpp"

#include "krev_core/unicode.hpp"
#include "quillhaven/app/ui_text/fitted_scroll_area.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quillhaven::armor_viewer {

namespace {

constexpr float kMenuMinWidth = 220.0F;
constexpr float kTreeMaxHeightShare = 0.6F;
constexpr float kSpinnerSize = 12.0F;

// Group 0 is missing here because camo_chooser lists it without a header. Entries of a group that
// is neither 0 nor in this table are not shown in the menu.
struct CamoGroupHeader {
  std::uint8_t group;
  std::string_view key;
};
constexpr std::array<CamoGroupHeader, 3> kCamoGroupHeaders = {
    {{1, "ui.armor.camo_group_universal"}, {2, "ui.armor.camo_group_expendable"}, {3, "ui.armor.camo_group_other"}}};

// A selectable row whose text is drawn as plain text: camouflage names come from game files and never
// act as ids or markup.
bool plain_selectable(std::string_view text, bool selected, int id) {
  // Every row has the same "##entry" label, so the id is what tells rows apart. It is only a list
  // position, and callers need a scope of their own around it, such as "camo_own".
  ImGui::PushID(id);
  // Read before Selectable moves the cursor on; the text is then painted over the row from its top
  // left corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(0, ImGui::GetTextLineHeight()));
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  ImGui::PopID();
  return clicked;
}

// Draws an arc of 4.5 radians that turns by 6 radians a second, a little under one full turn. The
// radius leaves room for half the stroke: at size 12 it is 5, and a stroke 2 wide reaches exactly
// 6, the edge of the reserved square.
void spinner(float size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float radius = size / 2 - 1;
  const ImVec2 centre{at.x + size / 2, at.y + size / 2};
  const auto start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.PathArcTo(centre, radius, start, start + 4.5F, 16);
  painter.PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0F);
}

// The ship's own camouflages; a click on one that is not chosen chooses it.
void camo_entries(ArmorPane& pane, const std::vector<const CamoSchemeInfo*>& entries, HullMenuOutput& out) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CamoSchemeInfo& info = *entries[i];
    const bool selected = pane.selected_camo == info.id;
    // The row call must stay first in the condition, since it also draws the row; with the
    // operands swapped the chosen entry would disappear.
    if (plain_selectable(info.display_name, selected, static_cast<int>(i)) && !selected) {
      pane.selected_camo = info.id;
      out.camo_changed = true;
    }
  }
}

void camo_chooser(ArmorPane& pane, const LoadedArmorShip& ship, HullMenuOutput& out) {
  camo_heading(pane);
  const std::string none(quillhaven_i18n::text("ui.armor.camo_none"));
  ImGui::PushID("camo_none");
  // An empty selected_camo means no camouflage, so this row is marked then, and clicking it again
  // reports no change.
  if (ImGui::Selectable(none.c_str(), !pane.selected_camo) && pane.selected_camo) {
    pane.selected_camo.reset();
    out.camo_changed = true;
  }
  ImGui::PopID();
  ImGui::PushID("camo_own");
  camo_entries(pane, camo_group_entries(ship.camo_scheme_infos, 0), out);
  ImGui::PopID();
  for (const CamoGroupHeader& header : kCamoGroupHeaders) {
    const auto entries = camo_group_entries(ship.camo_scheme_infos, header.group);
    if (entries.empty()) continue;
    // The open state lives under ("camo_group", pane, key), so each pane folds its own lists.
    ImGui::PushID("camo_group");
    ImGui::PushID(static_cast<int>(pane.id));
    // ImGui takes the id from the part after "###", so the fold state survives a change of the
    // translated title.
    const std::string title = std::string(quillhaven_i18n::text(header.key)) + "###" + std::string(header.key);
    if (ImGui::CollapsingHeader(title.c_str())) {
      ImGui::Indent();
      tab::camo_group_list(ImGui::GetContentRegionAvail().x, entries, pane.selected_camo, out.camo_changed);
      ImGui::Unindent();
    }
    ImGui::PopID();
    ImGui::PopID();
  }
}

}  // namespace

// Flattens the groups in their stored order; a part listed under two groups appears twice.
std::vector<std::string> hull_part_names(const LoadedArmorShip& ship) {
  std::vector<std::string> names;
  for (const auto& [group, parts] : ship.hull_mesh_names) names.insert(names.end(), parts.begin(), parts.end());
  return names;
}

// Returns pointers into infos, so the caller has to keep that storage alive and unmoved while it
// uses them.
std::vector<const CamoSchemeInfo*> camo_group_entries(std::span<const CamoSchemeInfo> infos, std::uint8_t group) {
  std::vector<std::pair<std::string, const CamoSchemeInfo*>> keyed;
  for (const CamoSchemeInfo& info : infos) {
    // The lower-case key is made once per entry here instead of in each comparison of the sort.
    if (info.group == group) keyed.emplace_back(krev_core::to_lower_unicode(info.display_name), &info);
  }
  // Names that differ only in case have equal keys, and the stable sort keeps them in their input
  // order, so rows do not swap places between frames.
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const CamoSchemeInfo*> entries;
  entries.reserve(keyed.size());
  for (const auto& entry : keyed) entries.push_back(entry.second);
  return entries;
}

void camo_heading(const ArmorPane& pane) {
  const auto label = quillhaven_i18n::text("ui.armor.camo");
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  if (pane.pending_camo_decode) {
    ImGui::SameLine();
    spinner(kSpinnerSize);
  }
}

HullMenuOutput hull_popup_contents(ArmorPane& pane, const LoadedArmorShip& ship, const HullMenuRows& rows) {
  HullMenuOutput out;
  if (rows.hull_visibility_buttons) {
    rows.hull_visibility_buttons(hull_part_names(ship), pane.hull_part_visibility, pane.hull_opaque, out.parts_changed);
  }
  // A row needs at least two options to be a choice; with one or none it is left out, as it is for
  // components and detail levels below.
  if (ship.upgrade_options.size() >= 2 && rows.upgrade_combo) {
    rows.upgrade_combo(ship, pane.selected_upgrade, pane.component_choices, out.upgrade_changed);
  }
  for (std::size_t i = 0; i < ship.component_alternatives.size(); ++i) {
    const auto& [type, alternatives] = ship.component_alternatives[i];
    if (alternatives.size() < 2 || !rows.component_combo) continue;
    // Several combos can come from the same callback, so the index keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    rows.component_combo(type, alternatives, pane.component_choices, out.components_changed);
    ImGui::PopID();
  }
  if (!ship.camo_scheme_infos.empty()) camo_chooser(pane, ship, out);
  if (ship.lod_count >= 2 && rows.lod_selector) {
    std::optional<std::uint64_t> chosen;
    rows.lod_selector(ship, pane.hull_lod, chosen);
    out.lod_choice = chosen;
  }
  ImGui::Separator();
  // An item of no height that holds the popup at its minimum width when the rows are narrower. It
  // comes before the return so that it also applies without a tree.
  ImGui::Dummy(ImVec2(kMenuMinWidth, 0));
  if (!rows.hull_group_tree) return out;
  // On a display 1000 high the tree takes at most 600 and scrolls beyond that.
  const float max_height = ImGui::GetIO().DisplaySize.y * kTreeMaxHeightShare;
  app::ui_text::fitted_scroll_area("hull_group_scroll", kMenuMinWidth, 1.0F, max_height, 1.0F, [&] {
    // The tree gets a flag of its own, which is then or-ed in, so it cannot wipe out a change
    // already reported by the buttons above.
    bool changed = false;
    rows.hull_group_tree(ship, pane.hull_part_visibility, changed, out.highlight_request);
    // A part switched in the tree changes the hull as All and None do.
    out.parts_changed = out.parts_changed || changed;
  });
  return out;
}

// Writes a slot only when there is something to report, so a request already waiting there is
// kept. Without all_requests, component and camouflage changes are not passed on:
// components_changed alone sets upgrade_change only when all_requests is true.
void hand_over_hull_menu(const HullMenuOutput& output, std::uint64_t pane_id, HullMenuHandOver slots,
                         bool all_requests) {
  if (output.parts_changed) slots.hull_visibility_changed = true;
  if (output.highlight_request) slots.highlight_request = output.highlight_request;
  if (output.lod_choice) slots.model_update = tab::ModelUpdateRequest{pane_id, *output.lod_choice};
  if (output.upgrade_changed || (all_requests && output.components_changed)) slots.upgrade_change = pane_id;
  if (all_requests && output.camo_changed) slots.camo_change = pane_id;
}

}  // namespace quillhaven::armor_viewer
