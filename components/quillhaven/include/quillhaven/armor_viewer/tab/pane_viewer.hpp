#pragma once
// The record through which the armor panes read what the tab shares with all of them this frame and hand
// their requests back. The tab builds it afresh every frame with every out slot empty, lends it to each
// pane in turn, and acts on what the panes wrote after the dock has been drawn.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/viewport_input.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/viewport_3d/renderer.hpp"
#include "quillhaven_viewmodel/armor/penetration.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::armor_viewer::tab {

using armor_common::armor_viewer_state::AnalysisTab;
using armor_common::armor_viewer_state::PaneId;
using quillhaven_viewmodel::armor::PenCheckShip;

// A ship whose model the user wants exported; from the ship list the upgrade is always absent.
struct ShipExportRequest {
  std::string param_index;
  std::string ship_name;
  std::optional<std::string> hull_upgrade;
};

// A pane's hull level of detail was changed to `lod`.
struct ModelUpdateRequest {
  PaneId pane = 0;
  std::uint64_t lod = 0;
};

struct ArmorPaneViewer {
  // In
  std::span<const PenCheckShip> compare_ships;
  MaterialNameFn material_name;  // the game's text of a material key, else the key
  std::uint64_t compare_version = 0;
  armor_common::ship_loading::PaneScene* gpu = nullptr;  // uploads into the panes' viewports; none: nothing is uploaded
  const viewport_3d::Viewport3dRenderer* renderer = nullptr;

  // Out: written by the panes, empty at the start of every frame
  std::optional<PaneId> camera_moved;  // thrown away while cameras are not mirrored
  std::optional<PaneId> clicked_pane;
  std::optional<state::armor_viewer::ArmorViewerDefaults> save_defaults;
  std::optional<ShipExportRequest> export_request;
  bool toggle_analysis = false;
  std::optional<AnalysisTab> open_analysis_tab;
  std::optional<ModelUpdateRequest> model_update;
  std::optional<PaneId> upgrade_change;
  std::optional<PaneId> camo_change;
  std::optional<bool> legend_toggle;  // new stored `show_legend`

  // In
  bool ifhe = false;
  bool show_legend = true;  // the stored one
};

}  // namespace quillhaven::armor_viewer::tab
