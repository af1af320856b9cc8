/*
 * Draws the ImGui pieces around an armor pane: popup contents, status screens, the pane title,
 * camo pickers and flag icons. The popups reach their controls through the callbacks in
 * DisplayControlPorts, two of which are installed by add_armor_list_controls, and an unset
 * callback draws nothing. User choices mostly travel back through reference parameters that are
 * written only when something happened, so the caller has to start them from a known value. The
 * status screens share two layout helpers, one centred both ways and one placed 40% down.
 */
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"

#include "quillhaven/armor_viewer/analysis/pen_check_table.hpp"
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/armor_viewer/tab/pane_dock.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::armor_viewer::tab {

namespace {

// Passes an explicit end pointer, so the view needs no terminating null and a percent sign in it
// is drawn as it stands.
void text(std::string_view line) { ImGui::TextUnformatted(line.data(), line.data() + line.size()); }

// ImGui::Button reads up to a null character, which a string_view does not promise, hence the
// temporary string.
bool button(std::string_view label) { return ImGui::Button(std::string(label).c_str()); }

// The theme's error red, chosen on every draw.
ImVec4 error_red() {
  return ImGui::ColorConvertU32ToFloat4(
      analysis::theme_color(state::armor_viewer::kRed, replay::timeline_view::dark_visuals()));
}

// Offsets from the current cursor by half the free space: a 100 wide line in a 300 wide region
// starts 100 further right. A line larger than the region gets offset 0 instead of a negative one,
// so its beginning stays visible.
void centred_both_ways(std::string_view line) {
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImVec2 size = ImGui::CalcTextSize(line.data(), line.data() + line.size());
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos({at.x + std::max(0.0F, (region.x - size.x) / 2), at.y + std::max(0.0F, (region.y - size.y) / 2)});
  text(line);
}

// Top-down, 40% of the height down, centred across; the spinner (when asked for) sits above the text.
void status_column(std::string_view line, bool spinner, const ImVec4* colour = nullptr) {
  // The region and start position are read before anything moves the cursor; both the spinner and
  // the text are centred against these same values.
  const ImVec2 region = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPosY(at.y + std::max(0.0F, region.y * 0.4F));
  if (spinner) {
    const float side = ImGui::GetFrameHeight();
    ImGui::SetCursorPosX(at.x + std::max(0.0F, (region.x - side) / 2));
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // Reserves the spinner's square in the layout, which also moves the cursor to the next line,
    // where the text then goes. The arc itself goes straight to the draw list and takes no space
    // of its own.
    ImGui::Dummy({side, side});
    const float radius = side * 0.35F;
    // One full turn per second; the arc below spans 4.712389 radians, three quarters of a circle,
    // so the gap makes the rotation visible.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.2831853F;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo({corner.x + side / 2, corner.y + side / 2}, radius, start, start + 4.712389F, 24);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, side * 0.1F);
  }
  const ImVec2 size = ImGui::CalcTextSize(line.data(), line.data() + line.size());
  ImGui::SetCursorPosX(at.x + std::max(0.0F, (region.x - size.x) / 2));
  // The push and the pop test the same pointer, which keeps ImGui's style stack balanced.
  if (colour != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  text(line);
  if (colour != nullptr) ImGui::PopStyleColor();
}

// Merges one set of controls into the caller's outputs. It can raise the flag but not lower it,
// and a result without a highlight leaves an earlier one in place, so several sets can report into
// the same variables.
void take_controls(const ControlsResult& result, bool& changed,
                   std::optional<state::armor_viewer::HighlightTarget>& highlight) {
  if (result.changed) changed = true;
  if (result.highlight) highlight = result.highlight;
}

}  // namespace

void armor_ship_context_menu(const ShipRef& entry, std::optional<ShipRef>& compare,
                             std::optional<ShipExportRequest>& export_request) {
  if (button(quillhaven_i18n::text("ui.armor.compare_split"))) {
    compare = entry;
    ImGui::CloseCurrentPopup();
  }
  if (button("\uE20C " + std::string(quillhaven_i18n::text("ui.armor.export_model")))) {
    export_request = ShipExportRequest{entry.first, entry.second, std::nullopt};
    ImGui::CloseCurrentPopup();
  }
}

// Both callbacks capture nothing and work only on the pane and ship handed to them, so the ports
// may outlive this call. Each turns a ListChange into a ControlsResult, with the hovered entry
// becoming the highlight.
void add_armor_list_controls(DisplayControlPorts& controls) {
  controls.armor_zone_controls_ui = [](ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                                       const MaterialNameFn& material_name) {
    const armor_lists::ListChange change =
        armor_lists::armor_popup_contents(pane, ship.zone_thicknesses, material_name);
    return ControlsResult{change.changed, change.hover};
  };
  controls.splash_box_controls_ui = [](ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship) {
    const armor_lists::ListChange change = armor_lists::splash_box_panel(pane, ship.splash_box_groups);
    // Only the boxes' wireframes change; the ship is lent out, so it is handed over.
    if (change.changed) refresh_splash_boxes(pane, &ship);
    return ControlsResult{change.changed, change.hover};
  };
}

// Builds the record without reading the stored one; save_display_defaults later puts the stored
// legend values over the three set here.
state::armor_viewer::ArmorViewerDefaults save_as_defaults_request(const ArmorPane& pane) {
  // The legend's own fields are not the pane's: the dock keeps their stored values when it saves.
  state::armor_viewer::ArmorViewerDefaults fresh;
  fresh.show_legend = true;
  fresh.legend_collapsed = false;
  fresh.legend_pos.reset();
  return pane_defaults_record(pane, fresh);
}

void display_popup_contents(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                            bool stored_show_legend, std::optional<bool>& legend_toggle, bool& changed,
                            std::optional<state::armor_viewer::ArmorViewerDefaults>& save_defaults,
                            const DisplayControlPorts& controls) {
  if (button("\uE5DE " + std::string(quillhaven_i18n::text("ui.armor.pop_out")))) {
    // The flag outlives the popup, which closes at once.
    pane.display_window_open = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  // The port is tested first because calling an empty std::function throws. Its result only ever
  // raises the flag, so a change reported earlier survives.
  if (controls.display_toggles && controls.display_toggles(pane, ship, legend_toggle, stored_show_legend))
    changed = true;
  if (!pane.trajectories.empty()) armor_lists::show_marker_opacity_row(pane.marker_opacity);
  ImGui::Separator();
  if (button(quillhaven_i18n::text("ui.armor.save_defaults"))) save_defaults = save_as_defaults_request(pane);
}

// The variant without the pop-out and save buttons. The toggles still expect somewhere to write a
// legend choice, so they get a local that is dropped, and nullopt in place of a stored legend
// state.
void realtime_display_popup_contents(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                                     bool& changed, const DisplayControlPorts& controls) {
  std::optional<bool> no_legend;
  if (controls.display_toggles && controls.display_toggles(pane, ship, no_legend, std::nullopt)) changed = true;
  if (!pane.trajectories.empty()) armor_lists::show_marker_opacity_row(pane.marker_opacity);
}

void armor_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                    const MaterialNameFn& material_name, bool& changed,
                    std::optional<state::armor_viewer::HighlightTarget>& highlight,
                    const DisplayControlPorts& controls) {
  if (controls.armor_zone_controls_ui) take_controls(controls.armor_zone_controls_ui(pane, ship, material_name), changed, highlight);
}

void realtime_armor_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                             bool& changed, std::optional<state::armor_viewer::HighlightTarget>& highlight,
                             const DisplayControlPorts& controls) {
  // With no name lookup at hand, each material is labelled with its own key.
  const MaterialNameFn as_is = [](std::string_view key) { return std::string(key); };
  armor_popup_ui(pane, ship, as_is, changed, highlight, controls);
}

void splash_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship, bool& changed,
                     std::optional<state::armor_viewer::HighlightTarget>& highlight,
                     const DisplayControlPorts& controls) {
  if (controls.splash_box_controls_ui) take_controls(controls.splash_box_controls_ui(pane, ship), changed, highlight);
}

void no_game_data_screen() { centred_both_ways(quillhaven_i18n::text("ui.armor.load_settings")); }

void no_gpu_screen() { centred_both_ways(quillhaven_i18n::text("ui.armor.gpu_unavailable")); }

void loading_ship_data_screen() { status_column(quillhaven_i18n::text("ui.armor.loading_ship"), true); }

void ship_data_failed_screen(std::string_view error) {
  // status_column takes the colour by pointer, so it has to be a named local that lives through
  // the call.
  const ImVec4 red = error_red();
  status_column(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.load_failed"), {{"error", error}}),
                false, &red);
}

void pane_loading_screen() { status_column(quillhaven_i18n::text("ui.armor.loading_armor"), true); }

void pane_select_ship_screen() { status_column(quillhaven_i18n::text("ui.armor.select_ship"), false); }

std::string armor_pane_title(const ArmorPane& pane) {
  if (pane.loaded) return pane.loaded->name;
  return std::string(quillhaven_i18n::text("ui.armor.empty"));
}

void camo_scheme_checkbox(std::set<CamoSchemeId>& selected, const CamoSchemeInfo& entry) {
  // The checkbox edits this copy. The set stays the source of truth and is touched only on the
  // frame of a click.
  bool checked = selected.contains(entry.id);
  // Every box carries the same label, so the pushed scheme id is what tells the rows apart. The
  // mask keeps the low 31 bits, which fit a non-negative int.
  ImGui::PushID(static_cast<int>(entry.id.value & 0x7FFFFFFF));
  // The game's name is drawn as text beside an unlabelled box, never read as a format or an id.
  if (ImGui::Checkbox("##camo", &checked)) {
    if (checked) {
      selected.insert(entry.id);
    } else {
      selected.erase(entry.id);
    }
  }
  ImGui::SameLine();
  text(entry.display_name);
  ImGui::PopID();
}

// The entry pointers are dereferenced without a check, so none may be null. A click can pick a
// scheme or replace the picked one, but not clear it.
void camo_group_list(float width, std::span<const CamoSchemeInfo* const> entries,
                     std::optional<CamoSchemeId>& selected_camo, bool& changed) {
  ImGui::PushItemWidth(width);
  const float row = ImGui::GetTextLineHeightWithSpacing();
  const float wanted = row * static_cast<float>(entries.size()) + ImGui::GetStyle().WindowPadding.y * 2;
  // The height follows the number of rows within 64 to 240: with 20 pixel rows and 8 pixel
  // padding, five entries ask for 116 and get it, while twenty ask for 416 and get 240, with the
  // rest reached by scrolling.
  ImGui::BeginChild("camo_group", {std::max(width, 64.0F), std::clamp(wanted, 64.0F, 240.0F)});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CamoSchemeInfo& entry = *entries[i];
    // The row index serves as the id, so a scheme listed twice still gives two distinct rows.
    ImGui::PushID(static_cast<int>(i));
    const bool is_selected = selected_camo == entry.id;
    const ImVec2 start = ImGui::GetCursorPos();
    // Clicking the row that is already selected reports no change, which spares the caller a
    // pointless camo update.
    if (ImGui::Selectable("##camo", is_selected) && !is_selected) {
      selected_camo = entry.id;
      changed = true;
    }
    ImGui::SameLine(start.x);
    text(entry.display_name);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopItemWidth();
}

// Gives nullopt at each step that can lack something: no flag, no image bytes, no texture store,
// or no usable texture from it. The icon then carries the texture pointer as an integer, at 23 by
// 16.
std::optional<TreeIcon> nation_flag_icon(const NationFlag* flag, replay::aux_windows::ImageTextures* textures) {
  if (flag == nullptr || !flag->bytes || textures == nullptr) return std::nullopt;
  const auto shown = textures->image(flag->uri, *flag->bytes);
  if (!shown || shown->texture == nullptr) return std::nullopt;
  return TreeIcon{reinterpret_cast<std::uintptr_t>(shown->texture), 23.0F, 16.0F};
}

// Orders by translated name rather than by id, so the order follows the language in use. Two ids
// with the same translation count as equivalent, since neither is less.
bool nation_name_less(const dovuzeruro::game_params::GameMetadataProvider* game_texts, std::string_view a,
                      std::string_view b) {
  // std::string compares as unsigned bytes, a prefix first.
  return ui::inspector::report_texts::translate_ids_key(game_texts, a) <
         ui::inspector::report_texts::translate_ids_key(game_texts, b);
}

}  // namespace quillhaven::armor_viewer::tab
