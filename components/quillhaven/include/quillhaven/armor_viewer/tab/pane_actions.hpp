#pragma once
// The small drawing functions of the armor viewer tab that show one thing each: the ship list's context
// menu and nation flags, the pane toolbar's pop-up bodies, the status screens of the tab and of a pane, a
// pane's tab title, and the camouflage lists of the Hull drop-down and the export
// dialog. None keeps state: each draws what it is given and reports through slots its caller owns.

#include "dovuzeruro/export/camo_textures.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace quillhaven::replay::aux_windows {
class ImageTextures;
}

namespace quillhaven::armor_viewer::tab {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::CamoSchemeId;

// A ship of the list: (ship key, display name).
using ShipRef = std::pair<std::string, std::string>;

// The ship leaf's right-click menu: "Compare in new split" fills `compare`, "Export Ship Model" fills
// `export_request` (without an upgrade); either closes the menu.
void armor_ship_context_menu(const ShipRef& entry, std::optional<ShipRef>& compare,
                             std::optional<ShipExportRequest>& export_request);

// The zone or splash controls' answer: whether something changed and the list entry under the pointer.
struct ControlsResult {
  bool changed = false;
  std::optional<state::armor_viewer::HighlightTarget> highlight;
};

// The display controls that come with the later armor analysis work; each may be empty and then draws
// nothing.
struct DisplayControlPorts {
  // The pane's display toggles for the ship it shows (taken out of the pane while the strip draws); with a
  // stored legend switch it shows its checkbox and writes a change into the slot. True when an option that
  // needs the overlays rebuilt changed.
  std::function<bool(ArmorPane&, const armor_common::armor_viewer_state::LoadedArmorShip&,
                     std::optional<bool>& legend_toggle, std::optional<bool> stored_show_legend)>
      display_toggles;
  // The Armor and Splash pop-up bodies; the ship comes apart from the pane, which lends it to the strip
  // while the strip is drawn.
  std::function<ControlsResult(ArmorPane&, const armor_common::armor_viewer_state::LoadedArmorShip&,
                               const MaterialNameFn&)>
      armor_zone_controls_ui;
  std::function<ControlsResult(ArmorPane&, const armor_common::armor_viewer_state::LoadedArmorShip&)>
      splash_box_controls_ui;
};

// Puts the Armor pop-up's zone lists and the Splash pop-up's box lists into the ports.
void add_armor_list_controls(DisplayControlPorts& controls);

// The pane's display options as the defaults "Save as defaults" stores: no legend position, the legend
// shown and unfolded.
[[nodiscard]] state::armor_viewer::ArmorViewerDefaults save_as_defaults_request(const ArmorPane& pane);

// The toolbar's "Display" pop-up body: "Pop out", the display toggles with the legend switch, the marker
// opacity while the pane has shots, and "Save as defaults".
void display_popup_contents(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                            bool stored_show_legend, std::optional<bool>& legend_toggle, bool& changed,
                            std::optional<state::armor_viewer::ArmorViewerDefaults>& save_defaults,
                            const DisplayControlPorts& controls);
// The realtime viewer's display pop-up: the toggles without a legend switch and the marker opacity.
void realtime_display_popup_contents(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                                     bool& changed, const DisplayControlPorts& controls);
// The armor zone pop-up with the tab's material names, the realtime viewer's with the keys as they are,
// and the splash box pop-up of both.
void armor_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                    const MaterialNameFn& material_name, bool& changed,
                    std::optional<state::armor_viewer::HighlightTarget>& highlight,
                    const DisplayControlPorts& controls);
void realtime_armor_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                             bool& changed, std::optional<state::armor_viewer::HighlightTarget>& highlight,
                             const DisplayControlPorts& controls);
void splash_popup_ui(ArmorPane& pane, const armor_common::armor_viewer_state::LoadedArmorShip& ship, bool& changed,
                     std::optional<state::armor_viewer::HighlightTarget>& highlight,
                     const DisplayControlPorts& controls);

// The tab's status screens.
void no_game_data_screen();
void no_gpu_screen();
void loading_ship_data_screen();
void ship_data_failed_screen(std::string_view error);
// A pane's: loading its ship, and no ship to show.
void pane_loading_screen();
void pane_select_ship_screen();

// The loaded ship's name, else "Empty".
[[nodiscard]] std::string armor_pane_title(const ArmorPane& pane);

using dovuzeruro::model_export::CamoSchemeInfo;
// One camouflage of the export dialog's selection, by its display name.
void camo_scheme_checkbox(std::set<CamoSchemeId>& selected, const CamoSchemeInfo& entry);
// One group of the Hull drop-down's camouflage chooser, `width` wide: a selectable label per entry, in the
// given order; choosing another than the selected one sets it and raises `changed`.
void camo_group_list(float width, std::span<const CamoSchemeInfo* const> entries,
                     std::optional<CamoSchemeId>& selected_camo, bool& changed);

// A nation's flag picture: its address and its encoded bytes.
struct NationFlag {
  std::string uri;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
// The flag fitted into 23 by 16 points as a tree icon; none without a flag or a picture of it.
[[nodiscard]] std::optional<TreeIcon> nation_flag_icon(const NationFlag* flag,
                                                       replay::aux_windows::ImageTextures* textures);

// Nations by their display names (the game's text of "IDS_" and the key, else the key), byte by byte.
[[nodiscard]] bool nation_name_less(const dovuzeruro::game_params::GameMetadataProvider* game_texts, std::string_view a,
                                    std::string_view b);

}  // namespace quillhaven::armor_viewer::tab
