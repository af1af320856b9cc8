#pragma once
// One pane of the armor viewer: one ship in its own 3D viewport with everything chosen for it (ship,
// upgrade, components, camouflage, level of detail, what is hidden, display options), the meshes the pane
// put into its viewport and the receiving ends through which its background jobs report. Plain data,
// touched on the GUI thread only; the armor viewer tab and the realtime armor view each own theirs.

#include "quillhaven/armor_common/armor_viewer_state/loaded_ship.hpp"
#include "quillhaven/armor_common/armor_viewer_state/shots.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"
#include "quillhaven/state/armor_viewer/plate_key.hpp"
#include "quillhaven/task/game_files/game_file_threads.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillhaven::armor_common::armor_viewer_state {

using dovuzeruro::model_export::CamoSchemeId;
using state::armor_viewer::PlateGroup;
using state::armor_viewer::PlateKey;
using viewport_3d::MeshId;

struct CamoSchemeIdHash {
  std::size_t operator()(const CamoSchemeId& id) const { return std::hash<std::uint64_t>{}(id.value); }
};

using GroupVisibility = std::unordered_map<PlateGroup, bool, state::armor_viewer::PlateGroupHash>;
using PlateVisibility = std::unordered_map<PlateKey, bool, state::armor_viewer::PlateKeyHash>;

// The plate visibility state an undo step puts back.
struct VisibilitySnapshot {
  GroupVisibility group_visibility;
  PlateVisibility plate_visibility;
};
inline constexpr std::size_t kUndoLimit = 50;

enum class PerspectiveProjection : std::uint8_t { Game = 0, ThroughCenter = 1 };

// The user's position of the game camera in the camera-perspective view.
struct PerspectiveCamera {
  float yaw = 0.0F;
  float pitch = 0.35F;  // kept within [0.03, 1.4]
  float zoom = 0.0F;    // 0 to 1
  float fov_deg = 75.0F;
  PerspectiveProjection projection = PerspectiveProjection::Game;
};

struct ArmorPane {
  // Identity and selection
  std::uint64_t id = 0;
  std::optional<std::string> ship_param_index;
  std::optional<std::string> selected_upgrade;  // none: the upgrade whose name sorts first
  std::unordered_map<ComponentType, std::string> component_choices;
  std::uint64_t hull_lod = 0;
  std::optional<CamoSchemeId> selected_camo;  // none: the stock textures

  // Loading and background results
  bool loading = false;
  std::optional<LoadedArmorShip> loaded;
  std::optional<util::ui_channel::UiReceiver<ShipLoadResult>> load_results;
  std::optional<util::ui_channel::UiReceiver<LodResult>> lod_results;
  std::optional<util::ui_channel::UiReceiver<UpgradeResult>> upgrade_results;
  std::optional<task::game_files::CamoWorker> camo_worker;
  std::optional<std::uint64_t> pending_camo_decode;
  std::uint64_t camo_generation = 0;
  std::unordered_map<CamoSchemeId, std::shared_ptr<const ship_loading::DecodedCamo>, CamoSchemeIdHash>
      camo_texture_cache;

  viewport_3d::Viewport3d viewport;

  // Scene bookkeeping
  std::vector<std::pair<MeshId, std::vector<PlateInfo>>> plate_tables;
  std::uint64_t gap_edge_count = 0;
  std::vector<MeshId> hull_mesh_ids;
  std::vector<MeshId> camera_ring_meshes;
  std::vector<MeshId> ship_center_meshes;
  std::vector<MeshId> splash_box_meshes;
  std::vector<std::pair<std::string, viewport_3d::Vec3>> splash_box_labels;
  std::vector<MeshId> light_indicator_meshes;
  std::vector<MeshId> aim_marker_meshes;

  // Visibility, pointer and undo; an absent entry means shown
  GroupVisibility group_visibility;
  PlateVisibility plate_visibility;
  std::unordered_map<std::string, bool> hull_part_visibility;
  std::unordered_map<std::string, bool> splash_box_visibility;
  std::vector<VisibilitySnapshot> undo_stack;  // oldest first
  std::vector<VisibilitySnapshot> redo_stack;
  std::optional<PlateInfo> hovered_plate;
  std::optional<std::pair<PlateKey, MeshId>> hover_highlight;
  std::optional<PlateKey> context_plate;
  std::optional<std::pair<state::armor_viewer::HighlightTarget, MeshId>> highlight;
  std::vector<state::armor_viewer::CameraRing> camera_rings;

  // Display options
  state::armor_viewer::LightingSettings lighting;
  float armor_opacity = 1.0F;
  float waterline_opacity = 0.3F;
  bool show_plate_edges = true;
  bool show_waterline = true;
  bool show_zero_mm = false;
  bool hull_opaque = false;
  bool hull_all_visible = false;
  bool armor_all_visible = true;
  bool show_splash_boxes = false;
  bool show_hidden = false;
  bool show_gaps = false;
  bool show_ship_center = false;
  bool show_camera_rings = false;
  std::string weapon_group = "Artillery";
  float camera_fov = 0.0F;     // 0 to 1
  float camera_height = 0.0F;  // -1 to 1
  bool show_zoom_path = false;
  bool zoom_path_regular_fov = true;
  bool zoom_path_max_fov = false;
  bool display_window_open = false;

  // Camera-perspective view
  bool camera_perspective = false;
  PerspectiveCamera perspective_camera;
  std::optional<viewport_3d::OrbitCamera> saved_orbit_camera;  // with its animation

  // Analysis
  bool trajectory_mode = false;
  bool splash_mode = false;
  std::uint64_t next_trajectory_id = 0;
  float trajectory_range_km = 10.0F;
  float marker_opacity = 1.0F;
  bool continue_past_ricochet = false;
  bool trajectories_world_space = true;
  std::uint64_t trajectory_ships_version = 0;
  std::vector<MeshId> splash_meshes;
  std::optional<std::chrono::steady_clock::time_point> light_changed_at;

  // Shots and splash: the click tools' results, in the order fired
  std::vector<ShotTrajectory> trajectories;
  std::optional<SplashResult> splash_result;

  // A pane with the ten display options of `defaults` and everything else at its start.
  static ArmorPane create(std::uint64_t id, const state::armor_viewer::ArmorViewerDefaults& defaults);

  // Appends an undo step of both visibility maps (dropping the oldest past the limit) and forgets redo.
  static void push_undo(std::vector<VisibilitySnapshot>& undo_stack, std::vector<VisibilitySnapshot>& redo_stack,
                        VisibilitySnapshot snapshot);
  void push_undo() { push_undo(undo_stack, redo_stack, {group_visibility, plate_visibility}); }
  // One step back or forward; false when there was none.
  bool undo();
  bool redo();

  // Puts the display options of `defaults` into the pane (the ten it takes from them).
  void apply_display_defaults(const state::armor_viewer::ArmorViewerDefaults& defaults);
  // The pane's display options as defaults, the tab-level ones (legend) taken from `base`.
  state::armor_viewer::ArmorViewerDefaults display_defaults(const state::armor_viewer::ArmorViewerDefaults& base) const;
};

// The keys of one frame that undo and redo read: the command modifier and Shift held, Z and R pressed.
struct UndoKeys {
  bool command = false;
  bool shift = false;
  bool z_pressed = false;
  bool r_pressed = false;
};

// Ctrl+Z undoes, Ctrl+R or Ctrl+Shift+Z redoes one step of the plate visibility; true when the two maps
// changed, and the caller then rebuilds the visible armor.
bool handle_visibility_undo_keys(const UndoKeys& keys, ArmorPane& pane);

}  // namespace quillhaven::armor_common::armor_viewer_state
