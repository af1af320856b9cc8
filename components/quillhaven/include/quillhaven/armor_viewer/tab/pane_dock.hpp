#pragma once
// The dock of armor panes and what acts across them: each pane a tab of the dock, the active pane,
// mirrored cameras, synchronised display options, comparison splits, the stored display defaults and the
// panes' requests for model updates, upgrade and camouflage changes and the analysis panel. The steps
// after the dock run on plain state, so they are tested without a window.

#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillhaven::armor_viewer::tab {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::ArmorViewerState;
using armor_common::armor_viewer_state::GroupVisibility;
using armor_common::armor_viewer_state::PerspectiveProjection;
using armor_common::armor_viewer_state::SharedShipAssets;
using armor_common::ship_loading::PaneScene;

// "Compare in new split": the ship, and the active pane's camera and visibility the new pane starts with.
struct CompareSplitRequest {
  std::string ship_key;
  std::string display_name;
  viewport_3d::OrbitCamera camera;  // with its animation
  GroupVisibility group_visibility;
  std::unordered_map<std::string, bool> hull_part_visibility;
};
[[nodiscard]] CompareSplitRequest compare_split_request(const ArmorPane& active, std::string ship_key,
                                                        std::string display_name);

// The display options "Sync options" keeps equal across panes (single hidden plates stay per pane).
struct SyncedDisplayOptions {
  GroupVisibility group_visibility;
  std::unordered_map<std::string, bool> hull_part_visibility;
  std::string weapon_group;
  float waterline_opacity = 0;
  float camera_fov = 0;
  float camera_height = 0;
  float fov_deg = 0;
  bool show_ship_center = false;
  bool show_waterline = false;
  bool show_camera_rings = false;
  bool show_zoom_path = false;
  bool zoom_path_regular_fov = false;
  bool zoom_path_max_fov = false;
  bool camera_perspective = false;
  PerspectiveProjection projection = PerspectiveProjection::Game;

  static SyncedDisplayOptions from_pane(const ArmorPane& pane);
  // Floats compare exactly, so a NaN never matches.
  bool operator==(const SyncedDisplayOptions&) const = default;
  // Copies every option into the pane but the camera-perspective switch, which goes through
  // `set_camera_perspective`.
  void copy_into(ArmorPane& pane) const;
};

// Enters or leaves the pane's camera-perspective view; entering keeps the pane's own orbit camera to come
// back to, leaving drops the aim marker and restores it.
void set_camera_perspective(ArmorPane& pane, bool on);

// The stored display defaults as one pane shows them: its display options, its armor and hull counted as
// all visible only when it lists some and every entry is shown; the legend's settings stay `stored`'s.
[[nodiscard]] state::armor_viewer::ArmorViewerDefaults pane_defaults_record(
    const ArmorPane& pane, const state::armor_viewer::ArmorViewerDefaults& stored);

// Where the display defaults live: the settings record behind its lock, or a plain value in tests.
struct StoredDefaults {
  std::function<state::armor_viewer::ArmorViewerDefaults()> read;
  std::function<void(const state::armor_viewer::ArmorViewerDefaults&)> write;  // under the settings' write lock
};

// Splits the main surface's focused node (the root when none is focused) into two halves side by side:
// what it held on the left, a new leaf with only `pane` on the right. The focus stays where it was.
void split_off_pane(state::dock::DockLayout<PaneId>& layout, PaneId pane);

// Makes the analysis dock show the sub-tab `tab` in whatever leaf holds it.
void show_analysis_sub_tab(state::dock::DockLayout<AnalysisTab>& layout, AnalysisTab tab);

// What the steps after the dock need beyond the tab's state and the panes' record.
struct PaneCoordination {
  PaneScene& scene;
  SharedShipAssets assets;
  state::armor_viewer::ArmorViewerDefaults frame_defaults;  // as copied at the start of the frame; seeds new panes
  StoredDefaults stored;
  std::optional<CompareSplitRequest> compare_split;              // from the ship list this frame
  std::function<void(const ShipExportRequest&)> export_request;  // none: dropped
};

// The steps after the dock, in their order: mirrored cameras, the clicked pane, synchronised options, the
// comparison split, saving defaults, defaults following the active pane, a pane's export request, the
// analysis toggle, model update, upgrade change, camouflage change and analysis sub-tab.
void coordinate_panes(ArmorViewerState& viewer, ArmorPaneViewer& record, PaneCoordination& with);

// The steps one by one.
void mirror_pane_cameras(ArmorViewerState& viewer, std::optional<PaneId> moved);
void sync_display_options(ArmorViewerState& viewer, PaneScene& scene);
PaneId open_compare_split(ArmorViewerState& viewer, const CompareSplitRequest& request,
                          const state::armor_viewer::ArmorViewerDefaults& defaults, const SharedShipAssets& assets);
void save_display_defaults(const StoredDefaults& stored, const state::armor_viewer::ArmorViewerDefaults& request);
void defaults_follow_active_pane(ArmorViewerState& viewer, const StoredDefaults& stored);
void apply_camo_change(ArmorPane& pane, PaneScene& scene);

// Draws the dock of panes over the current region (id "armor_content", the dock "armor_dock"); each pane's
// body is drawn by `pane_view` with the record, or by its status screen without one. Panes whose tab was
// closed are dropped.
void draw_pane_dock(ArmorViewerState& viewer, ArmorPaneViewer& record,
                    const std::function<void(ArmorPane&, ArmorPaneViewer&)>& pane_view);

}  // namespace quillhaven::armor_viewer::tab
