/*
 * Connects a pane and its loaded ship to the functions that build scenes, highlights and
 * trajectories, which take narrower structs. The short converters prepare those structs;
 * build_overlay_lines uses them to rebuild the viewport's scene and stores the resulting mesh ids
 * and plate tables back in the pane. Splash boxes are added after that as separate meshes, so
 * refresh_splash_boxes can also redo them alone. Some of the structs only point into the pane or
 * ship, which must outlive their use.
 */
#include "quillhaven/armor_viewer/pane_scene.hpp"

namespace quillhaven::armor_viewer {

using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::LoadedArmorShip;

// The options are copies, so a setting changed in the pane afterwards shows only once the scene is
// built again.
ArmorSceneOptions scene_options(const ArmorPane& pane) {
  ArmorSceneOptions options;
  options.armor_opacity = pane.armor_opacity;
  options.show_plate_edges = pane.show_plate_edges;
  options.show_gaps = pane.show_gaps;
  options.show_waterline = pane.show_waterline;
  options.waterline_opacity = pane.waterline_opacity;
  options.show_camera_rings = pane.show_camera_rings;
  options.weapon_group = pane.weapon_group;
  options.camera_fov = pane.camera_fov;
  options.camera_height = pane.camera_height;
  options.show_zoom_path = pane.show_zoom_path;
  options.zoom_path_regular_fov = pane.zoom_path_regular_fov;
  options.zoom_path_max_fov = pane.zoom_path_max_fov;
  options.show_ship_center = pane.show_ship_center;
  return options;
}

// The filter holds pointers to the pane's two visibility maps, not copies; use it while the pane
// stays in place.
PlateFilter plate_filter(const ArmorPane& pane) {
  return {pane.show_zero_mm, pane.show_hidden, &pane.group_visibility, &pane.plate_visibility};
}

ArmorSceneShip scene_ship(const LoadedArmorShip& ship) {
  return {ship.armor_meshes, ship.cameras, ship.bounds_min, ship.bounds_max, ship.vertical_offset};
}

// A ship without splash data leaves the box list empty, so a splash box target then yields an
// empty mesh.
HighlightSource highlight_source(const LoadedArmorShip& ship) {
  HighlightSource source{ship.armor_meshes, ship.hull_meshes, {}};
  if (ship.splash) source.splash_boxes = ship.splash->boxes;
  return source;
}

void build_overlay_lines(ArmorPane& pane, const LoadedArmorShip& ship,
                         const std::function<void(ArmorPane&)>& upload_hull_meshes) {
  ArmorScene scene = build_armor_scene(scene_ship(ship), scene_options(pane), plate_filter(pane));
  // The scene is rebuilt as a whole; the ring and centre lists only say which meshes those are.
  pane.hover_highlight.reset();
  // The ids are dropped without removing the meshes one by one, as the whole scene is being
  // replaced. With both highlights empty, the next sync builds them again even if the target has
  // not changed.
  pane.highlight.reset();
  InstalledScene installed = install_armor_scene(pane.viewport, std::move(scene), [&](viewport_3d::Viewport3d&) {
    if (upload_hull_meshes) upload_hull_meshes(pane);
  });
  pane.plate_tables.clear();
  pane.plate_tables.reserve(installed.plate_tables.size());
  // Copies the plate records in the order of source_triangles, so that entry i describes triangle
  // i of the installed mesh: source triangles {4, 7} give records 4 and 7 as entries 0 and 1. The
  // indices are used unchecked, so ship must be the one the scene was built from.
  for (const PlateTable& table : installed.plate_tables) {
    std::vector<PlateInfo> plates;
    plates.reserve(table.source_triangles.size());
    const auto& records = ship.armor_meshes[table.source_mesh].plates;
    for (const std::uint32_t t : table.source_triangles) plates.push_back(records[t]);
    pane.plate_tables.emplace_back(table.mesh_id, std::move(plates));
  }
  pane.gap_edge_count = installed.gap_edge_count;
  pane.camera_ring_meshes = std::move(installed.camera_ring_meshes);
  pane.camera_rings = std::move(installed.camera_rings);
  pane.ship_center_meshes = std::move(installed.ship_center_meshes);
  // The ship is passed along because pane.loaded may be empty or hold a different one at this
  // point.
  refresh_splash_boxes(pane, &ship);
  pane.viewport.needs_redraw = true;
}

// Removes the old meshes and labels before any early return, so switching the option off, having
// no ship or hiding every box leaves none behind.
void refresh_splash_boxes(ArmorPane& pane, const LoadedArmorShip* newly_loaded) {
  for (const MeshId id : pane.splash_box_meshes) viewport_3d::remove_viewport_mesh(pane.viewport, id);
  pane.splash_box_meshes.clear();
  pane.splash_box_labels.clear();
  if (!pane.show_splash_boxes) return;
  // A passed ship is used if it has splash data; otherwise pane.loaded is, which is what a call
  // with a null pointer relies on.
  const LoadedArmorShip* ship = newly_loaded != nullptr && newly_loaded->splash ? newly_loaded
                                : pane.loaded                                   ? &*pane.loaded
                                                                                : nullptr;
  if (ship == nullptr || !ship->splash) return;
  std::vector<const armor_common::splash::SplashBox*> shown;
  for (const armor_common::splash::SplashBox& box : ship->splash->boxes) {
    // A box without an entry in the map stays hidden; only a stored true shows it.
    const auto it = pane.splash_box_visibility.find(box.name);
    if (it != pane.splash_box_visibility.end() && it->second) shown.push_back(&box);
  }
  if (shown.empty()) return;
  armor_common::splash::SplashBoxWireframes wires = armor_common::splash::splash_box_wireframes(shown);
  if (!wires.vertices.empty()) {
    // All shown boxes share one mesh, so changing the visibility of a single box means rebuilding
    // them together.
    pane.splash_box_meshes.push_back(viewport_3d::add_unpickable_mesh(pane.viewport, wires.vertices, wires.indices,
                                                                      viewport_3d::RenderLayer::Overlay));
  }
  for (armor_common::splash::SplashBoxLabel& label : wires.labels) {
    pane.splash_box_labels.emplace_back(std::move(label.name), label.position);
  }
}

// Hits keep the order of shot.plates, which lets draw_shot_trajectory pass an index into the
// plates on as an index into the hits.
TrajectoryDrawing trajectory_drawing(const armor_common::armor_viewer_state::ShotTrajectory& shot) {
  TrajectoryDrawing drawing;
  drawing.direction = shot.direction;
  drawing.hits.reserve(shot.plates.size());
  for (const auto& plate : shot.plates) drawing.hits.push_back({plate.position, plate.angle_degrees});
  drawing.ship_arcs.reserve(shot.arcs.size());
  for (const auto& arc : shot.arcs) drawing.ship_arcs.push_back({arc.points, arc.ship});
  drawing.detonation_points.reserve(shot.stops.size());
  for (const auto& stop : shot.stops) drawing.detonation_points.push_back({stop.ship, stop.point});
  return drawing;
}

std::optional<MeshId> draw_shot_trajectory(viewport_3d::Viewport3d& viewport,
                                           const armor_common::armor_viewer_state::ShotTrajectory& shot,
                                           const armor_common::armor_viewer_state::TrajectoryColor& color,
                                           float camera_distance, float marker_opacity, bool world_space) {
  // Without plates nothing is drawn, and the empty result tells the caller there is no mesh to
  // remove later.
  if (shot.plates.empty()) return std::nullopt;
  // An index into shot.plates: with 3 plates, 2 is kept and 3 is cleared.
  std::optional<std::size_t> first_stop = shot.first_stop;
  // A stop past the plates is no stop among them.
  if (first_stop && *first_stop >= shot.plates.size()) first_stop.reset();
  return draw_trajectory(viewport, trajectory_drawing(shot), {color.rgba, color.factor}, first_stop, camera_distance,
                         marker_opacity, world_space);
}

LineMesh splash_cube_mesh(Vec3 point, float half_extent) {
  armor_common::splash::WireMesh cube =
      armor_common::splash::splash_cube_wireframe(point, half_extent, kSplashCubeColor);
  return {std::move(cube.vertices), std::move(cube.indices)};
}

// Only computes the overlay and its two triangle counts; nothing is added to a viewport here, so
// the caller has to upload the vertices and indices.
armor_common::armor_viewer_state::SplashVolumeHits splash_volume_overlay(
    const LoadedArmorShip& ship, Vec3 point, float half_extent, const dovuzeruro::ballistics::ShellParams& shell,
    bool ifhe) {
  armor_common::splash::SplashVolumeMesh volume =
      armor_common::splash::splash_volume_hits(ship.armor_meshes, point, half_extent, shell, ifhe);
  armor_common::armor_viewer_state::SplashVolumeHits hits;
  hits.vertices = std::move(volume.vertices);
  hits.indices = std::move(volume.indices);
  hits.triangles_in_volume = volume.triangles_in_volume;
  hits.triangles_penetrated = volume.triangles_penetrated;
  return hits;
}

// Source and filter are made afresh from the ship and pane on each call, but they matter only when
// the target differs from the one shown.
void sync_pane_highlight(ArmorPane& pane, const LoadedArmorShip& ship,
                         const std::optional<state::armor_viewer::HighlightTarget>& requested) {
  sync_highlight(pane.highlight, pane.viewport, highlight_source(ship), requested, plate_filter(pane));
}

}  // namespace quillhaven::armor_viewer
