#pragma once
// The armor viewer tab's own state: its panes in a dock of their own, what it has loaded or waits for,
// and the switches that act across panes. It starts with one pane at the built-in display defaults.

#include "dovuzeruro/export/ship.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_common/armor_viewer_state/export_dialog.hpp"
#include "quillhaven/state/dock/layout.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::state::palette {
struct ShipCatalog;
}

namespace quillhaven::armor_common::armor_viewer_state {

using PaneId = std::uint64_t;
using dovuzeruro::model_export::ShipAssets;
using SharedShipAssets = std::shared_ptr<const ShipAssets>;
using AssetsResult = std::expected<SharedShipAssets, std::string>;

// The one load of the build's ship assets: it only moves forward.
struct AssetsNotStarted {};
struct AssetsLoading {
  util::ui_channel::UiReceiver<AssetsResult> results;
};
struct AssetsLoaded {
  SharedShipAssets assets;
};
struct AssetsFailed {
  std::string error;
};
using ShipAssetsState = std::variant<AssetsNotStarted, AssetsLoading, AssetsLoaded, AssetsFailed>;

using AnalysisTab = std::uint8_t;

struct ArmorViewerState {
  state::dock::DockLayout<PaneId> dock;  // the panes, by id, as tabs
  std::map<PaneId, ArmorPane> panes;
  state::dock::DockLayout<AnalysisTab> analysis_dock;
  std::string search;
  std::string last_search;  // lower case, as last applied to the ship tree's open state
  std::string compare_search;
  std::vector<quillhaven_viewmodel::armor::PenCheckShip> compare_ships;  // the ships whose shells are checked
  std::optional<std::string> pending_ship;  // a ship key another part of the program asks to open
  ShipAssetsState assets;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> flag_images;
  std::shared_ptr<const state::palette::ShipCatalog> ship_catalog;
  PaneId next_pane_id = 1;
  PaneId active_pane = 0;
  std::uint64_t compare_version = 0;
  bool mirror_cameras = false;
  bool sync_options = false;
  bool analysis_open = false;
  bool ifhe = false;

  // The model export dialog, while one is open.
  std::optional<ExportDialog> export_dialog;

  // One pane of id 0 at the built-in defaults as the dock's single tab; the analysis panel's three
  // sub-tabs in one leaf; everything else empty.
  static ArmorViewerState create();

  ArmorPane* pane(PaneId id);
  // Every pane id of every surface, in surface, node and tab order.
  std::vector<PaneId> pane_ids() const;
};

// The working state's armor viewer, made on first use.
ArmorViewerState& armor_viewer_of(state::tab_state::TabState& state);

}  // namespace quillhaven::armor_common::armor_viewer_state
