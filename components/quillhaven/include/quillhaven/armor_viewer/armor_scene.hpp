#pragma once
// A pane's 3D scene built from its loaded ship and display options: the armor coloured by thickness,
// the plate edges and armor gaps, the waterline, the game camera's rings and zoom paths and the
// ship-centre marker. The meshes are built on the CPU first (plain data, no GPU), then put into the
// pane's viewport in a fixed order, replacing its whole scene.

#include "dovuzeruro/export/hull_meshes.hpp"
#include "dovuzeruro/game_params/helpers.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/state/armor_viewer/highlight_target.hpp"
#include "quillhaven/state/armor_viewer/plate_key.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillhaven::armor_viewer {

// The game camera of one weapon group: its name and its trajectory (inner and outer ellipses).
using CameraConfig = std::pair<std::string, dovuzeruro::game_params::CameraTrajectory>;
using dovuzeruro::model_export::InteractiveArmorMesh;
using dovuzeruro::model_export::PlateInfo;
using viewport_3d::LineMesh;
using viewport_3d::MeshId;
using viewport_3d::Vec3;
using viewport_3d::Vec4;

// The key of a plate record: its zone, material and thickness in tenths.
[[nodiscard]] state::armor_viewer::PlateKey plate_key(const PlateInfo& plate);

// A pane's visibility maps (the same types as the pane's); an absent entry means shown.
using GroupVisibility = std::unordered_map<state::armor_viewer::PlateGroup, bool, state::armor_viewer::PlateGroupHash>;
using PlateVisibility = std::unordered_map<state::armor_viewer::PlateKey, bool, state::armor_viewer::PlateKeyHash>;

// Which armor triangles a pane shows.
struct PlateFilter {
  bool show_zero_mm = false;
  bool show_hidden = false;  // on: only possibly hidden panels
  const GroupVisibility* group_visibility = nullptr;
  const PlateVisibility* plate_visibility = nullptr;
};
[[nodiscard]] bool plate_is_shown(const PlateInfo& plate, const PlateFilter& filter);

// The pane's display options the scene reads.
struct ArmorSceneOptions {
  float armor_opacity = 1.0F;
  bool show_plate_edges = true;
  bool show_gaps = false;
  bool show_waterline = true;
  float waterline_opacity = 0.3F;
  bool show_camera_rings = false;
  std::string weapon_group;
  float camera_fov = 0;     // 0..1
  float camera_height = 0;  // -1..1
  bool show_zoom_path = false;
  bool zoom_path_regular_fov = true;
  bool zoom_path_max_fov = false;
  bool show_ship_center = false;
};

// What the scene reads of the loaded ship.
struct ArmorSceneShip {
  std::span<const InteractiveArmorMesh> armor_meshes;
  std::span<const CameraConfig> cameras;
  Vec3 bounds_min{};
  Vec3 bounds_max{};
  float vertical_offset = 0;
};

// One armor mesh as uploaded: triangle k of the mesh is triangle source_triangles[k] of the ship's
// armor mesh source_mesh, which holds its plate record.
struct ArmorPiece {
  LineMesh mesh;
  std::size_t source_mesh = 0;
  std::vector<std::uint32_t> source_triangles;
};

struct ArmorScene {
  std::vector<ArmorPiece> armor;
  LineMesh plate_edges;
  LineMesh gaps;
  std::size_t gap_edge_count = 0;
  LineMesh waterline;
  std::vector<LineMesh> camera_ring_meshes;  // rings, then zoom paths
  std::vector<state::armor_viewer::CameraRing> camera_rings;
  LineMesh ship_center;
};

[[nodiscard]] ArmorScene build_armor_scene(const ArmorSceneShip& ship, const ArmorSceneOptions& options,
                                           const PlateFilter& filter);

// An open edge that may be a gap: its corners, and its face normal for drawing.
using GapEdge = viewport_3d::OverlayLine;
// True when the candidate's midpoint is farther than `threshold` (a squared distance) from every other
// candidate segment; true also when there is no other candidate.
[[nodiscard]] inline bool gap_edge_is_isolated(const GapEdge& candidate, const std::vector<GapEdge>& candidates,
                                               float threshold) {
  return viewport_3d::overlay_line_is_apart(candidates, threshold, candidate);
}
// gap_edge_is_isolated for every candidate at once, through a grid so that the work follows the
// number of edges near each one.
[[nodiscard]] std::vector<bool> isolated_gap_edges(const std::vector<GapEdge>& candidates, float threshold);

// Appends one segment as two crossed quads of full width `width` along the two side directions.
void push_segment_with_sides(LineMesh& mesh, const Vec3& p0, const Vec3& p1, const Vec4& color, const Vec3& side_a,
                             const Vec3& side_b, float width);
// Two quads of half-width 0.015 around the segment (nothing for a length under 1e-9).
void push_line_segment_3d(LineMesh& mesh, const Vec3& p0, const Vec3& p1, const Vec4& color_p0, const Vec4& color_p1);

// Appends one ring of 96 segments (and its centre mark) to the scene and its label to camera_rings.
void add_camera_ring(ArmorScene& scene, float vertical_offset, std::string_view weapon_group, std::string_view name,
                     std::string_view fov_label, const dovuzeruro::game_params::CameraRing& shape, const Vec4& color,
                     bool centre_mark);

// The plate record behind triangle `triangle` of an uploaded armor mesh; none for a mesh that is not
// armor or a triangle past its table.
struct PlateTable {
  MeshId mesh_id = 0;
  std::size_t source_mesh = 0;
  std::vector<std::uint32_t> source_triangles;
};
[[nodiscard]] const PlateInfo* plate_at(const std::vector<PlateTable>& tables,
                                        std::span<const InteractiveArmorMesh> armor_meshes, MeshId mesh,
                                        std::uint64_t triangle);

struct InstalledScene {
  std::vector<PlateTable> plate_tables;
  std::vector<MeshId> camera_ring_meshes;
  std::vector<MeshId> ship_center_meshes;
  std::vector<state::armor_viewer::CameraRing> camera_rings;
  std::size_t gap_edge_count = 0;
};

// Empties the viewport and uploads the scene: armor (pickable), plate edges, gaps, then the hull through
// `upload_hull`, the waterline, camera rings and the ship centre. Needs the GPU context current.
[[nodiscard]] InstalledScene install_armor_scene(viewport_3d::Viewport3d& viewport, ArmorScene scene,
                                                 const std::function<void(viewport_3d::Viewport3d&)>& upload_hull);

}  // namespace quillhaven::armor_viewer
