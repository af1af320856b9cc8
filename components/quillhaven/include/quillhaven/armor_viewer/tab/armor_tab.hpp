#pragma once
// The armor viewer tab: its preconditions (game data, a GPU), the one load of the build's ship assets,
// the ship catalogue, the per-frame take-up of every pane's jobs, and the split of the tab into the ship
// list and the panes. What the panes draw and upload comes in through ports, so the tab runs headless.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/analysis/analysis_hookup.hpp"
#include "quillhaven/armor_viewer/export_window/export_window.hpp"
#include "quillhaven/armor_viewer/legend_window/legend_window.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/state/palette/ship_catalog.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::replay::aux_windows {
class ImageTextures;
}
namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::armor_viewer::tab {

// The build's ships, from the palette's catalogue.
using state::palette::build_ship_catalog;
using state::palette::ShipCatalog;

// A ship chosen in the ship list: by selection (loads only when it is not the active pane's ship) or by
// activation (always loads).
struct ShipChoice {
  std::string ship_key;
  std::string display_name;
  bool activated = false;
};

using IconMap = std::map<std::string, SharedTreeIcon, std::less<>>;

// One frame's inputs of the ship list.
struct SidebarInputs {
  std::string& search;
  std::string& last_search;  // lower case, as last applied to the tree's open state
  const ShipCatalog* catalog = nullptr;
  bool show_common_settings = false;  // two panes or more on the main surface
  bool& mirror_cameras;
  bool& sync_options;
  const dovuzeruro::game_params::GameMetadataProvider* game_texts = nullptr;  // nation names; none: the keys
  const armor_common::armor_viewer_state::ArmorPane* active_pane = nullptr;
  const IconMap* nation_flags = nullptr;  // by nation key
  const IconMap* class_icons = nullptr;   // by species
};

// What the ship list asked for this frame.
struct SidebarOutput {
  std::optional<ShipChoice> choice;
  std::optional<ShipRef> compare;  // "Compare in new split"
  std::optional<ShipExportRequest> export_request;
};

// What the tab draws through others; each may be empty, and then a stand-in draws.
struct ArmorTabPorts {
  // The panes' GPU side; none: nothing is uploaded.
  std::shared_ptr<armor_common::ship_loading::PaneScene> scene;
  // Starts "load-ship-assets" with the job and its channel; none: the real thread.
  std::function<void(armor_common::ship_loading::ShipAssetsJob,
                     util::ui_channel::UiSender<armor_common::armor_viewer_state::AssetsResult>)>
      start_assets_load;
  // Draws one pane filling the current region (its 3D view and controls) with this frame's shared record;
  // none: its status screen.
  std::function<void(armor_common::armor_viewer_state::ArmorPane&, ArmorPaneViewer&)> pane_view;
  // Pictures of the nation flags and class icons; none: the tree shows no icons.
  std::shared_ptr<replay::aux_windows::ImageTextures> images;
  // The model export window's body, its loads and the save dialog of its exports.
  export_window::ExportWindowPorts export_window;
  // The thickness legend's rows; none: a stand-in.
  legend_window::LegendBody legend;
  // The window "Analysis" with the active pane's shots; none: a window saying it is not available.
  analysis::AnalysisPanelPort analysis_panel;
  // The shots' arcs, meshes and results and the splash volumes; each empty one adds and draws nothing.
  armor_common::shots::ShotPorts shots;
};

// The ship list's own memory: the tree's open and selected nodes.
struct ArmorTabMemory {
  state::ui_memory::TreeViewState tree;
};

// "Loading ship...", "Select a ship from the list", the ship's name: what a pane shows without its view.
std::string pane_status_text(const armor_common::armor_viewer_state::ArmorPane& pane);

// The sidebar's right edge from the tab's left edge: 30% of the width, at most 200 points.
float sidebar_width(float tab_width);

// The search row: the search glyph and the text field.
void ship_search_row(std::string& search);
// The "Common Settings" body: mirror cameras and sync options.
inline constexpr float kCommonSettingsWidth = 180.0F;
void common_settings_body(bool& mirror_cameras, bool& sync_options);

// The catalogue's nations as the tree lists them: by display name (`nation_name_less`), stable.
std::vector<ShipTreeNation> sorted_tree_nations(const ShipCatalog& catalog,
                                                const dovuzeruro::game_params::GameMetadataProvider* game_texts);

// Draws the ship list (common settings, search, tree) and returns what was asked of it this frame. The
// tree's selection follows the active pane's ship.
SidebarOutput draw_ship_sidebar(const SidebarInputs& inputs, ArmorTabMemory& memory);

// This frame's undo and redo keys; none pressed while a text field takes the keyboard.
armor_common::armor_viewer_state::UndoKeys undo_keys_this_frame();

// One frame of the tab in the current window region.
void show_armor_viewer_tab(state::tab_state::TabState& state, ArmorTabPorts& ports, ArmorTabMemory& memory);

}  // namespace quillhaven::armor_viewer::tab

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::armor_viewer::tab {

// The tab's body in the main dock, with its ports and memory kept for the run.
struct ArmorViewerTab {
  ArmorTabPorts ports;
  ArmorTabMemory memory;
  // Hands the export threads' save dialogs to the program's picker.
  std::shared_ptr<export_window::SaveDialogHandoff> save_dialogs = std::make_shared<export_window::SaveDialogHandoff>();
};
std::shared_ptr<ArmorViewerTab> install_armor_viewer_tab(app::shell::App& app);

}  // namespace quillhaven::armor_viewer::tab
