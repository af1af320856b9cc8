#pragma once
// A pane's scene from its loaded ship and display options: the whole scene rebuilt into its viewport
// (with the tables picking reads), and the highlight it was asked for this frame.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/armor_viewer/highlight.hpp"
#include "quillhaven/armor_viewer/trajectory_overlay.hpp"

#include <functional>
#include <optional>

namespace quillhaven::armor_viewer {

[[nodiscard]] ArmorSceneOptions scene_options(const armor_common::armor_viewer_state::ArmorPane& pane);
[[nodiscard]] PlateFilter plate_filter(const armor_common::armor_viewer_state::ArmorPane& pane);
[[nodiscard]] ArmorSceneShip scene_ship(const armor_common::armor_viewer_state::LoadedArmorShip& ship);
[[nodiscard]] HighlightSource highlight_source(const armor_common::armor_viewer_state::LoadedArmorShip& ship);

// Replaces the pane's whole scene: armor, plate edges, gaps, then the hull through `upload_hull_meshes`,
// the waterline, camera rings, the ship centre and the visible splash boxes; fills plate_tables,
// gap_edge_count, camera_rings and the mesh lists, and forgets both highlights (their meshes went with the
// scene).
void build_overlay_lines(armor_common::armor_viewer_state::ArmorPane& pane,
                         const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                         const std::function<void(armor_common::armor_viewer_state::ArmorPane&)>& upload_hull_meshes);

// The frame's requested highlight of a pane with a loaded ship.
void sync_pane_highlight(armor_common::armor_viewer_state::ArmorPane& pane,
                         const armor_common::armor_viewer_state::LoadedArmorShip& ship,
                         const std::optional<state::armor_viewer::HighlightTarget>& requested);

// The pane's splash-box wireframes again: the previous ones and their labels go; while the splash-box
// toggle is on, the boxes of `newly_loaded` (else of the pane's ship) whose visibility entry is true are
// drawn as one mesh, with their names as the pane's labels.
void refresh_splash_boxes(armor_common::armor_viewer_state::ArmorPane& pane,
                          const armor_common::armor_viewer_state::LoadedArmorShip* newly_loaded);

// What the overlay of a shot is drawn from.
[[nodiscard]] TrajectoryDrawing trajectory_drawing(const armor_common::armor_viewer_state::ShotTrajectory& shot);

// The shot's overlay uploaded into the viewport; none for a shot without plates.
[[nodiscard]] std::optional<MeshId> draw_shot_trajectory(viewport_3d::Viewport3d& viewport,
                                                         const armor_common::armor_viewer_state::ShotTrajectory& shot,
                                                         const armor_common::armor_viewer_state::TrajectoryColor& color,
                                                         float camera_distance, float marker_opacity, bool world_space);

inline constexpr Vec4 kSplashCubeColor{1.0F, 0.7F, 0.1F, 0.7F};
// The splash cube around the point, of half edge `half_extent`.
[[nodiscard]] LineMesh splash_cube_mesh(Vec3 point, float half_extent);
// The armor triangles in the splash cube around the point, coloured by what the shell's splash beats.
[[nodiscard]] armor_common::armor_viewer_state::SplashVolumeHits splash_volume_overlay(
    const armor_common::armor_viewer_state::LoadedArmorShip& ship, Vec3 point, float half_extent,
    const dovuzeruro::ballistics::ShellParams& shell, bool ifhe);

}  // namespace quillhaven::armor_viewer
