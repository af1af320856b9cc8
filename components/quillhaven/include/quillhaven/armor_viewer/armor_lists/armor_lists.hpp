#pragma once
// The lists of an armor pane's pop-ups: the Armor pop-up's zones, materials and plates, the Splash
// pop-up's splash boxes and the marker opacity row. Each edits the pane's maps directly, records undo
// steps where plates are concerned, and reports whether something changed and which row is under the
// pointer, so the caller rebuilds the scene and highlights that row on the ship.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_common/splash/splash.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"
#include "quillhaven/state/armor_viewer/zone_thickness.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::armor_viewer::armor_lists {

// The text shown for a material key: the game's text in the armor tab, the key itself in the realtime
// view.
using MaterialLabelFn = std::function<std::string(std::string_view material)>;

// What a list did this frame.
struct ListChange {
  bool changed = false;                  // a visibility map or flag was modified
  std::optional<state::armor_viewer::HighlightTarget> hover;  // the row under the pointer
};

// A thickness in whole millimetres and " mm", ties to the even neighbour: 125 tenths read "12 mm", 126
// "13 mm". Anything but a finite number reads as 0.
[[nodiscard]] std::string whole_millimetres_text(float millimetres);
[[nodiscard]] std::string plate_thickness_text(std::int32_t tenths);

// The opaque colour of a plate row's swatch: the thickness scale's band; a NaN falls through to the last.
[[nodiscard]] std::array<std::uint8_t, 3> thickness_swatch_rgb(float millimetres);

// A material's thicknesses as its rows show them: 0 left out unless 0 mm plates are shown.
[[nodiscard]] std::vector<std::int32_t> visible_thicknesses(const state::armor_viewer::MaterialThicknesses& material,
                                                            bool show_zero_mm);

// A zone's box: ticked when every material and every shown plate is visible, mixed when only some
// material is (plate overrides aside).
struct ZoneCheckState {
  bool all_visible = false;
  bool any_visible = false;
};
[[nodiscard]] ZoneCheckState zone_check_state(const armor_common::armor_viewer_state::ArmorPane& pane,
                                              const state::armor_viewer::ZoneThicknesses& zone);

// The Armor pop-up's changes, each recording one undo step first.
void show_all_armor(armor_common::armor_viewer_state::ArmorPane& pane,
                    const state::armor_viewer::ZoneThicknessTable& zones);
void hide_all_armor(armor_common::armor_viewer_state::ArmorPane& pane,
                    const state::armor_viewer::ZoneThicknessTable& zones);
void reset_plate_overrides(armor_common::armor_viewer_state::ArmorPane& pane);
// Shows or hides every material of the zone; showing also drops the zone's plate overrides.
void set_zone_visible(armor_common::armor_viewer_state::ArmorPane& pane,
                      const state::armor_viewer::ZoneThicknesses& zone, bool visible);
// Shows `zone` whole and hides every other zone.
void solo_zone(armor_common::armor_viewer_state::ArmorPane& pane, const state::armor_viewer::ZoneThicknessTable& zones,
               std::string_view zone);
// Sets the material and drops the overrides of its shown plates.
void set_material_visible(armor_common::armor_viewer_state::ArmorPane& pane, std::string_view zone,
                          const state::armor_viewer::MaterialThicknesses& material, bool visible);
// Flips the plate's own override.
void flip_plate(armor_common::armor_viewer_state::ArmorPane& pane, const state::armor_viewer::PlateKey& plate);

// A checkbox without text that draws a short bar over an unticked box while `mixed`; true when clicked,
// with `ticked` flipped.
bool mixed_checkbox(const char* id, bool& ticked, bool mixed);

// The Armor pop-up's body, every frame while it is open: All, None, Reset plates (while the pane has
// plate overrides) and a scroll area of the ship's zones with their materials and plates.
ListChange armor_popup_contents(armor_common::armor_viewer_state::ArmorPane& pane,
                                const state::armor_viewer::ZoneThicknessTable& zones,
                                const MaterialLabelFn& material_label);

// The Splash pop-up's splash boxes, grouped by zone; a name absent from the map is hidden. A click
// recomputes `show_splash_boxes` over every name of the ship.
void show_splash_box_list(std::span<const armor_common::splash::SplashBoxGroup> groups,
                          std::unordered_map<std::string, bool>& visibility, std::span<const std::string_view> names,
                          bool& show_splash_boxes, bool& changed,
                          std::optional<state::armor_viewer::HighlightTarget>& hover);

// All and None for every splash box of the ship (no undo step).
void splash_all_none_row(std::span<const std::string_view> names, std::unordered_map<std::string, bool>& visibility,
                         bool& show_splash_boxes, bool& changed);

// The Splash pop-up's body: All and None, then the list in a scroll area.
ListChange splash_box_panel(armor_common::armor_viewer_state::ArmorPane& pane,
                            std::span<const armor_common::splash::SplashBoxGroup> groups);

// "Marker Opacity" and a 0 to 1 slider with two decimals.
void show_marker_opacity_row(float& marker_opacity);

}  // namespace quillhaven::armor_viewer::armor_lists
