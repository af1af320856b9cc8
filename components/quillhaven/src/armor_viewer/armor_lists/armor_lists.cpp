/*
 * Draws the armor popup as a tree of zones, materials and plate thicknesses with checkboxes, and
 * holds the functions that carry out its clicks. Visibility lives in two maps of the pane: a flag
 * per zone and material, and an override per thickness; an absent entry in either means visible.
 * armor_popup_contents draws the buttons, then goes down through zone_section, armor_material_rows
 * and armor_plate_rows. A click goes to one of the setters, which calls push_undo once before its
 * first write. Clicks and the pointer's target travel back in one ListChange, where a later row's
 * hover overwrites an earlier one.
 */
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"

#include "dovuzeruro/game_params/ttx/armor_materials.hpp"
#include "krev_core/saturating_cast.hpp"
#include "list_widgets.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <limits>

namespace quillhaven::armor_viewer::armor_lists {

namespace {

using armor_common::armor_viewer_state::ArmorPane;

constexpr float kArmorListMinWidth = 250.0F;
constexpr float kSwatchSide = 10.0F;

bool shown(const armor_common::armor_viewer_state::GroupVisibility& map, std::string_view zone,
           std::string_view material) {
  const auto found = map.find(state::armor_viewer::PlateGroup{std::string(zone), std::string(material)});
  return found == map.end() || found->second;
}

bool shown(const armor_common::armor_viewer_state::PlateVisibility& map, const state::armor_viewer::PlateKey& key) {
  const auto found = map.find(key);
  return found == map.end() || found->second;
}

// Looks only at the listed thicknesses: with {0, 190} and show_zero_mm off, an override that hides
// the 0 plate does not count, since no row would explain the mixed box. The material's own flag is
// left to the callers.
bool some_plate_hidden(const ArmorPane& pane, std::string_view zone,
                       const state::armor_viewer::MaterialThicknesses& material) {
  for (const std::int32_t t : visible_thicknesses(material, pane.show_zero_mm)) {
    if (!shown(pane.plate_visibility, state::armor_viewer::PlateKey{std::string(zone), material.material, t}))
      return true;
  }
  return false;
}

// Erases the overrides instead of storing true, so that plate_visibility can become empty again
// and the reset button goes away.
void erase_plates(ArmorPane& pane, std::string_view zone, const state::armor_viewer::MaterialThicknesses& material,
                  std::span<const std::int32_t> thicknesses) {
  for (const std::int32_t t : thicknesses)
    pane.plate_visibility.erase(state::armor_viewer::PlateKey{std::string(zone), material.material, t});
}

// A row without an expand arrow keeps the arrow's room, so that its box stands one level right of its
// parent's box, as the boxes of rows with an arrow do.
void arrow_room() {
  ImGui::Dummy(ImVec2(ImGui::GetFontSize(), ImGui::GetFrameHeight()));
  ImGui::SameLine();
}

void plate_swatch(float millimetres) {
  const auto rgb = thickness_swatch_rgb(millimetres);
  // Read before Dummy, which moves the cursor past the square it reserves.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // In a row 24 pixels high the square starts (24 - 10) / 2 = 7 pixels down; a row lower than the
  // square gives 0, so it never starts above its row.
  const float lift = std::max(0.0F, (ImGui::GetFrameHeight() - kSwatchSide) / 2);
  ImGui::Dummy(ImVec2(kSwatchSide, ImGui::GetFrameHeight()));
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + lift),
                                            ImVec2(at.x + kSwatchSide, at.y + lift + kSwatchSide),
                                            IM_COL32(rgb[0], rgb[1], rgb[2], 255), 2.0F);
  ImGui::SameLine();
}

void armor_plate_rows(ArmorPane& pane, const std::string& zone,
                      const state::armor_viewer::MaterialThicknesses& material, bool material_visible,
                      ListChange& out) {
  const std::vector<std::int32_t> thicknesses = visible_thicknesses(material, pane.show_zero_mm);
  for (std::size_t i = 0; i < thicknesses.size(); ++i) {
    const state::armor_viewer::PlateKey key{zone, material.material, thicknesses[i]};
    const bool plate_visible = shown(pane.plate_visibility, key);
    // The index keeps the rows' ids apart: the boxes share the id "##plate", and two thicknesses
    // can round to the same text.
    ImGui::PushID(static_cast<int>(i));
    arrow_room();
    plate_swatch(static_cast<float>(key.thickness_tenths) / 10.0F);
    // The tick needs both flags, so under a hidden material the boxes are empty whatever the
    // overrides say.
    bool ticked = material_visible && plate_visible;
    const PlainCheckbox box = plain_checkbox("##plate", plate_thickness_text(key.thickness_tenths), ticked);
    if (box.clicked) {
      flip_plate(pane, key);
      out.changed = true;
    }
    if (box.hovered) out.hover = key;
    ImGui::PopID();
  }
}

void armor_material_rows(ArmorPane& pane, const state::armor_viewer::ZoneThicknesses& zone,
                         const MaterialLabelFn& material_label, ListChange& out) {
  for (std::size_t i = 0; i < zone.materials.size(); ++i) {
    const state::armor_viewer::MaterialThicknesses& material = zone.materials[i];
    const bool material_visible = shown(pane.group_visibility, zone.zone, material.material);
    const bool some_hidden = some_plate_hidden(pane, zone.zone, material);
    // The label function may be empty, and then the raw name is shown. Flags and highlights use
    // the raw name in both cases.
    const std::string label = material_label ? material_label(material.material) : material.material;
    const state::armor_viewer::ZoneMaterialHighlight target{zone.zone, material.material};
    ImGui::PushID(static_cast<int>(i));
    // Sub-rows appear only for two or more listed thicknesses. With {0, 190} and show_zero_mm off,
    // one remains and the material gets a plain row.
    if (visible_thicknesses(material, pane.show_zero_mm).size() > 1) {
      const bool open = overlapped_tree_node("##armor_mat");
      ImGui::SameLine();
      bool ticked = material_visible && !some_hidden;
      if (mixed_checkbox("##material", ticked, material_visible && some_hidden)) {
        set_material_visible(pane, zone.zone, material, ticked);
        out.changed = true;
      }
      if (ImGui::IsItemHovered()) out.hover = target;
      ImGui::SameLine();
      ImGui::TextUnformatted(label.data(), label.data() + label.size());
      if (ImGui::IsItemHovered()) out.hover = target;
      if (open) {
        armor_plate_rows(pane, zone.zone, material, material_visible, out);
        ImGui::TreePop();
      }
    } else {
      arrow_room();
      // The plate has no row of its own here, so its override shows in this box: a hidden plate
      // empties it, and the next click turns the material on and erases the override.
      bool ticked = material_visible && !some_hidden;
      const PlainCheckbox box = plain_checkbox("##material", label, ticked);
      if (box.clicked) {
        set_material_visible(pane, zone.zone, material, ticked);
        out.changed = true;
      }
      if (box.hovered) out.hover = target;
    }
    ImGui::PopID();
  }
}

void zone_section(ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones,
                  const state::armor_viewer::ZoneThicknesses& zone, const MaterialLabelFn& material_label,
                  ListChange& out) {
  // Taken before the box is drawn; the material rows further down read the maps again, so they
  // show a click on the zone's box in the same frame.
  const ZoneCheckState state = zone_check_state(pane, zone);
  const bool open = overlapped_tree_node("##armor_zone");
  ImGui::SameLine();
  bool ticked = state.all_visible;
  if (mixed_checkbox("##zone", ticked, state.any_visible && !state.all_visible)) {
    // With Ctrl held the new tick is ignored: the zone is soloed whether its box was on or off.
    if (ImGui::GetIO().KeyCtrl) {
      solo_zone(pane, zones, zone.zone);
    } else {
      set_zone_visible(pane, zone, ticked);
    }
    out.changed = true;
  }
  if (ImGui::IsItemHovered()) out.hover = state::armor_viewer::ZoneHighlight{zone.zone};
  ImGui::SameLine();
  ImGui::TextUnformatted(zone.zone.data(), zone.zone.data() + zone.zone.size());
  if (ImGui::IsItemHovered()) {
    out.hover = state::armor_viewer::ZoneHighlight{zone.zone};
    const auto tip = quillhaven_i18n::text("ui.armor.ctrl_click_solo");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
  if (open) {
    armor_material_rows(pane, zone, material_label, out);
    ImGui::TreePop();
  }
}

}  // namespace

// Infinities and NaN give "0 mm"; 12.5 gives "12 mm" and 13.5 gives "14 mm".
std::string whole_millimetres_text(float millimetres) {
  // fmt rounds exactly, halves to the even neighbour, as Python's format(x, '.0f') does.
  return fmt::format("{:.0f} mm", std::isfinite(millimetres) ? millimetres : 0.0F);
}

// Both 190 and 192 tenths give "19 mm", so the text does not identify a plate; its PlateKey does.
std::string plate_thickness_text(std::int32_t tenths) {
  return whole_millimetres_text(static_cast<float>(tenths) / 10.0F);
}

std::array<std::uint8_t, 3> thickness_swatch_rgb(float millimetres) {
  // A NaN gets the colour of an infinite thickness, so the colour lookup is never handed a NaN.
  if (std::isnan(millimetres)) millimetres = std::numeric_limits<float>::infinity();
  const auto rgba = dovuzeruro::game_params::ttx::armor_thickness_color(millimetres);
  // A channel of 0.5 becomes 127.5 and rounds up to 128.
  const auto byte = [](float unit) { return krev_core::saturating_cast<std::uint8_t>(std::round(unit * 255.0F)); };
  return {byte(rgba[0]), byte(rgba[1]), byte(rgba[2])};
}

// Keeps the order of the material's own list. The zero test is on whole tenths, so a plate of 1
// (0.1 mm) is listed even with show_zero_mm off.
std::vector<std::int32_t> visible_thicknesses(const state::armor_viewer::MaterialThicknesses& material,
                                              bool show_zero_mm) {
  std::vector<std::int32_t> out;
  out.reserve(material.thicknesses.size());
  for (const std::int32_t t : material.thicknesses) {
    if (t != 0 || show_zero_mm) out.push_back(t);
  }
  return out;
}

ZoneCheckState zone_check_state(const ArmorPane& pane, const state::armor_viewer::ZoneThicknesses& zone) {
  // A zone without materials keeps these values and is drawn ticked, not mixed.
  ZoneCheckState state{true, false};
  for (const state::armor_viewer::MaterialThicknesses& material : zone.materials) {
    const bool material_visible = shown(pane.group_visibility, zone.zone, material.material);
    // The material's flag alone decides this: a visible material whose plates are all hidden still
    // makes the zone mixed rather than empty.
    if (material_visible) state.any_visible = true;
    if (!material_visible || some_plate_hidden(pane, zone.zone, material)) state.all_visible = false;
  }
  return state;
}

void show_all_armor(ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones) {
  pane.push_undo();
  for (const state::armor_viewer::ZoneThicknesses& zone : zones) {
    for (const state::armor_viewer::MaterialThicknesses& material : zone.materials)
      pane.group_visibility[{zone.zone, material.material}] = true;
  }
  pane.plate_visibility.clear();
}

// The plate overrides stay in the map; plate_is_shown rejects a plate whose group is off before it
// looks at them.
void hide_all_armor(ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones) {
  pane.push_undo();
  for (const state::armor_viewer::ZoneThicknesses& zone : zones) {
    for (const state::armor_viewer::MaterialThicknesses& material : zone.materials)
      pane.group_visibility[{zone.zone, material.material}] = false;
  }
}

void reset_plate_overrides(ArmorPane& pane) {
  pane.push_undo();
  pane.plate_visibility.clear();
}

void set_zone_visible(ArmorPane& pane, const state::armor_viewer::ZoneThicknesses& zone, bool visible) {
  pane.push_undo();
  for (const state::armor_viewer::MaterialThicknesses& material : zone.materials) {
    pane.group_visibility[{zone.zone, material.material}] = visible;
    // The full list is passed, so overrides on zero plates go too, even while their rows are not
    // listed. Hiding a zone leaves its overrides alone.
    if (visible) erase_plates(pane, zone.zone, material, material.thicknesses);
  }
}

// Writes the flags itself, because calling set_zone_visible for each zone would push an undo step
// per zone. A name that matches no zone hides them all.
void solo_zone(ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones, std::string_view zone) {
  pane.push_undo();
  for (const state::armor_viewer::ZoneThicknesses& each : zones) {
    for (const state::armor_viewer::MaterialThicknesses& material : each.materials) {
      pane.group_visibility[{each.zone, material.material}] = each.zone == zone;
      erase_plates(pane, each.zone, material, material.thicknesses);
    }
  }
}

void set_material_visible(ArmorPane& pane, std::string_view zone,
                          const state::armor_viewer::MaterialThicknesses& material, bool visible) {
  pane.push_undo();
  pane.group_visibility[{std::string(zone), material.material}] = visible;
  // Only listed thicknesses lose their override, on hiding as on showing: with show_zero_mm off,
  // an override on the 0 plate survives.
  erase_plates(pane, zone, material, visible_thicknesses(material, pane.show_zero_mm));
}

void flip_plate(ArmorPane& pane, const state::armor_viewer::PlateKey& plate) {
  pane.push_undo();
  // Read through `shown` before the write, because operator[] would insert false for an absent
  // key, while absent means visible. The first flip of an untouched plate thus stores false, and a
  // second stores true rather than erasing the entry.
  const bool was_visible = shown(pane.plate_visibility, plate);
  pane.plate_visibility[plate] = !was_visible;
}

// A mixed box is handed to ImGui as unticked, so a click on it yields true and turns everything
// below it on.
bool mixed_checkbox(const char* id, bool& ticked, bool mixed) {
  if (mixed) ticked = false;
  const bool clicked = ImGui::Checkbox(id, &ticked);
  // ImGui draws an empty box, and the dash goes over its centre: a box at x = 100 with side 20
  // gets a line from 106.5 to 113.5. On the frame of the click the box is already ticked, so the
  // dash is left out.
  if (mixed && !clicked) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const float side = ImGui::GetFrameHeight();
    const ImVec2 centre{min.x + side / 2, min.y + side / 2};
    ImGui::GetWindowDrawList()->AddLine(ImVec2(centre.x - 3.5F, centre.y), ImVec2(centre.x + 3.5F, centre.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), 2.0F);
  }
  return clicked;
}

ListChange armor_popup_contents(ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones,
                                const MaterialLabelFn& material_label) {
  ListChange out;
  if (text_button(quillhaven_i18n::text("ui.armor.all_btn"), "all")) {
    show_all_armor(pane, zones);
    out.changed = true;
  }
  ImGui::SameLine();
  if (text_button(quillhaven_i18n::text("ui.armor.none_btn"), "none")) {
    hide_all_armor(pane, zones);
    out.changed = true;
  }
  // Tested after the All button has run, so a click there removes this button in the same frame.
  if (!pane.plate_visibility.empty() && text_button(quillhaven_i18n::text("ui.armor.reset_plates"), "reset_plates")) {
    reset_plate_overrides(pane);
    out.changed = true;
  }
  ImGui::Separator();
  // An item without height that holds the content to the minimum width even when the names are
  // short.
  ImGui::Dummy(ImVec2(kArmorListMinWidth, 0));
  list_scroll_area("armor_zone_scroll", kArmorListMinWidth, [&] {
    for (std::size_t i = 0; i < zones.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      zone_section(pane, zones, zones[i], material_label, out);
      ImGui::PopID();
    }
  });
  return out;
}

}  // namespace quillhaven::armor_viewer::armor_lists
