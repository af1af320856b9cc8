#include "quillhaven/armor_viewer/pane_scene.hpp"

namespace quillhaven::armor_viewer {

using armor_viewer_state::ArmorPane;
using armor_viewer_state::LoadedArmorShip;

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

PlateFilter plate_filter(const ArmorPane& pane) {
  return {pane.show_zero_mm, pane.show_hidden, &pane.group_visibility, &pane.plate_visibility};
}

ArmorSceneShip scene_ship(const LoadedArmorShip& ship) {
  return {ship.armor_meshes, ship.cameras, ship.bounds_min, ship.bounds_max, ship.vertical_offset};
}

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
  pane.highlight.reset();
  InstalledScene installed = install_armor_scene(pane.viewport, std::move(scene), [&](viewport_3d::Viewport3d&) {
    if (upload_hull_meshes) upload_hull_meshes(pane);
  });
  pane.plate_tables.clear();
  pane.plate_tables.reserve(installed.plate_tables.size());
  for (const PlateTable& table : installed.plate_tables) {
    std::vector<PlateInfo> plates;
    plates.reserve(table.source_triangles.size());
    const auto& records = ship.armor_meshes[table.source_mesh].plates;
    for (const std::uint32_t t : table.source_triangles) plates.push_back(records[t]);
    pane.plate_tables.emplace_back(table.mesh_id, std::move(plates));
  }
  pane.gap_count = installed.gap_count;
  pane.camera_ring_meshes = std::move(installed.camera_ring_meshes);
  pane.camera_rings = std::move(installed.camera_rings);
  pane.ship_center_meshes = std::move(installed.ship_center_meshes);
  pane.viewport.needs_redraw = true;
}

void sync_pane_highlight(ArmorPane& pane, const LoadedArmorShip& ship,
                         const std::optional<HighlightTarget>& requested) {
  sync_highlight(pane.highlight, pane.viewport, highlight_source(ship), requested, plate_filter(pane));
}

}  // namespace quillhaven::armor_viewer
