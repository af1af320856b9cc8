/*
 * Turns a shot into one coloured line mesh and adds it to a viewport as an overlay.
 * trajectory_mesh appends the incoming path, the hit markers with the links between them, an exit
 * stub and the detonation markers to a shared vertex and index list, so each helper offsets its
 * indices by the vertices already there. Sizes scale with the camera distance, which ties a
 * finished mesh to the distance it was built for.
 */
#include "quillhaven/armor_viewer/trajectory_overlay.hpp"

#include "quillhaven/armor_common/armor_viewer_state/shots.hpp"
#include "quillhaven/armor_viewer/armor_scene.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_viewer {

namespace {

using namespace viewport_3d::vector_math;

// Two directions perpendicular to a line and to each other, used to give ribbons and markers their
// width.
struct Basis {
  Vec3 side{};
  Vec3 up{};
};

// Across a line along `d`: the reference axis is +Y unless the line is steep, then +X.
Basis basis_of(const Vec3& d) {
  // A cross product with a nearly parallel axis shrinks towards zero and cannot be normalised
  // reliably, hence the switch at 0.9. The test expects d to have unit length.
  const Vec3 reference = std::abs(d[1]) < 0.9F ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  const Vec3 side = normalise(cross(d, reference));
  return {side, normalise(cross(side, d))};
}

Vec4 with_alpha(const std::array<float, 3>& rgb, float alpha) { return {rgb[0], rgb[1], rgb[2], alpha}; }
Vec4 with_alpha(const Vec4& rgba, float alpha) { return {rgba[0], rgba[1], rgba[2], alpha}; }

std::array<float, 3> ship_color(std::uint64_t ship_index) {
  // The modulo wraps round, so with more ships than palette entries colours repeat.
  const auto& c = armor_common::armor_viewer_state::ship_palette[ship_index %
                                                                 armor_common::armor_viewer_state::ship_palette.size()];
  return {c[0], c[1], c[2]};
}

void push_ribbon_segment(LineMesh& mesh, const Vec3& start, const Vec3& end, const Vec4& color, const Basis& basis,
                 float width) {
  push_segment_with_sides(mesh, start, end, color, basis.side, basis.up, width);
}

// Eight separate triangles around p, 24 vertices.
void push_octahedron(LineMesh& mesh, const Vec3& p, float r, const Vec3& d, const Basis& basis, const Vec4& color) {
  // The six tips lie at distance r from p, along and against d and the two basis directions.
  const Vec3 f = add(p, scale(d, r)), b = sub(p, scale(d, r));
  const Vec3 sp = add(p, scale(basis.side, r)), sm = sub(p, scale(basis.side, r));
  const Vec3 up = add(p, scale(basis.up, r)), um = sub(p, scale(basis.up, r));
  const Vec3 corners[8][3] = {{f, sp, um}, {f, um, sm}, {f, sm, up}, {f, up, sp},
                              {b, um, sp}, {b, sm, um}, {b, up, sm}, {b, sp, up}};
  for (const auto& triangle : corners) {
    for (const Vec3& corner : triangle) {
      mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back({corner, {0, 1, 0}, color, {0, 0}});
    }
  }
}

// Seven vertices (the point, then its six tips) and eight triangles over the tips.
void push_detonation(LineMesh& mesh, const Vec3& q, float r, const Vec3& d, const Basis& basis, const Vec4& color) {
  // Taken before the vertices are appended, so that the local triangle indices can be shifted to
  // this marker's place in the mesh.
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  const Vec3 points[7] = {q,
                          add(q, scale(basis.side, r)),
                          sub(q, scale(basis.side, r)),
                          sub(q, scale(basis.up, r)),
                          add(q, scale(basis.up, r)),
                          add(q, scale(d, r)),
                          sub(q, scale(d, r))};
  for (const Vec3& p : points) mesh.vertices.push_back({p, {0, 1, 0}, color, {0, 0}});
  constexpr std::uint32_t kTriangles[8][3] = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                                              {1, 3, 6}, {3, 2, 6}, {2, 4, 6}, {4, 1, 6}};
  for (const auto& triangle : kTriangles) {
    for (const std::uint32_t k : triangle) mesh.indices.push_back(base + k);
  }
}

}  // namespace

float trajectory_line_unit(float camera_distance) {
  // std::clamp would hand a NaN straight back, and it would spread into every vertex.
  if (std::isnan(camera_distance)) return 0.15F;
  // Distance 100 gives 0.5; below 30 the result stays at 0.15 and above 600 at 3.
  return std::clamp(camera_distance / 200.0F, 0.15F, 3.0F);
}

std::array<float, 3> impact_angle_color(float angle_degrees) {
  // The limits belong to the upper band: exactly 30 degrees is amber and exactly 45 is red.
  if (angle_degrees < 30.0F) return {0.3F, 0.9F, 0.3F};
  if (angle_degrees < 45.0F) return {0.9F, 0.7F, 0.2F};
  return {0.9F, 0.3F, 0.3F};
}

LineMesh trajectory_mesh(const TrajectoryDrawing& shot, const TrajectoryStyle& style,
                         std::optional<std::size_t> first_stop, float camera_distance, float marker_opacity) {
  LineMesh mesh;
  // Everything below relies on at least one hit: front() needs it, and size() - 1 would wrap round
  // on an empty list.
  if (shot.hits.empty()) return mesh;
  const float h = trajectory_line_unit(camera_distance);
  const float w = 0.12F * h * style.size;
  const Vec3& d = shot.direction;
  const Basis basis = basis_of(d);

  // One arc with two points is enough to draw arcs only. Otherwise a straight stub of length 2
  // leads into the first hit.
  const bool any_path = std::ranges::any_of(shot.ship_arcs, [](const auto& arc) { return arc.points.size() >= 2; });
  if (any_path) {
    for (const TrajectoryShipArc& arc : shot.ship_arcs) {
      const std::size_t n = arc.points.size();
      if (n < 2) continue;
      const auto rgb = ship_color(arc.ship_index);
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vec3 segment = sub(arc.points[i + 1], arc.points[i]);
        const float l = length(segment);
        // Skips repeated points, whose direction would need a division by almost zero. Written as
        // a negation, it also rejects a NaN length.
        if (!(l >= 1e-6F)) continue;
        // Opacity rises along the arc: five points give four segments at 0.7, 0.775, 0.85 and
        // 0.925.
        const float alpha = 0.7F + 0.3F * static_cast<float>(i) / static_cast<float>(n - 1);
        push_ribbon_segment(mesh, arc.points[i], arc.points[i + 1], with_alpha(rgb, alpha), basis_of(scale(segment, 1.0F / l)),
                    w);
      }
    }
  } else {
    const Vec3& entry = shot.hits.front().position;
    push_ribbon_segment(mesh, sub(entry, scale(d, 2.0F)), entry, with_alpha(style.color, 0.9F), basis, w);
  }

  // Hits after the first stop are not drawn. With four hits and a stop at index 1, markers appear
  // at 0 and 1 with one link between them; a stop past the end counts as the last hit.
  const std::size_t last = std::min(first_stop.value_or(shot.hits.size() - 1), shot.hits.size() - 1);
  for (std::size_t i = 0; i <= last; ++i) {
    const Vec3& p = shot.hits[i].position;
    push_octahedron(mesh, p, 0.15F * h, d, basis, with_alpha(impact_angle_color(shot.hits[i].angle), marker_opacity));
    if (i + 1 < shot.hits.size() && i < last) {
      push_ribbon_segment(mesh, p, shot.hits[i + 1].position, with_alpha(style.color, 0.9F), basis, w);
    }
  }
  const Vec3& exit = shot.hits[last].position;
  // The fainter stub runs on along the shot's direction from the last drawn hit, even where a stop
  // cut the list short.
  push_ribbon_segment(mesh, exit, add(exit, scale(d, 2.0F)), with_alpha(style.color, 0.3F), basis, w);

  const std::size_t m = shot.detonation_points.size();
  for (std::size_t j = 0; j < m; ++j) {
    const TrajectoryDetonation& marker = shot.detonation_points[j];
    Vec3 q = marker.point;
    if (m >= 2) {
      // Spreads several detonations sideways so that coinciding ones stay apart: three get shifts
      // of -0.2h, 0 and 0.2h. A single one stays on its point, which also avoids dividing by zero.
      const float shift = (static_cast<float>(j) / static_cast<float>(m - 1) - 0.5F) * 0.4F * h;
      q = add(q, scale(basis.side, shift));
    }
    push_detonation(mesh, q, 0.25F * h, d, basis, with_alpha(ship_color(marker.ship_index), marker_opacity));
  }
  return mesh;
}

// The returned id is the caller's handle on the overlay, needed to remove or replace it later.
MeshId draw_trajectory(viewport_3d::Viewport3d& viewport, const TrajectoryDrawing& shot, const TrajectoryStyle& style,
                       std::optional<std::size_t> first_stop, float camera_distance, float marker_opacity,
                       bool world_space) {
  const LineMesh mesh = trajectory_mesh(shot, style, first_stop, camera_distance, marker_opacity);
  const MeshId id = viewport_3d::add_overlay_mesh(viewport, mesh.vertices, mesh.indices);
  viewport_3d::set_mesh_world_space(viewport, id, world_space);
  return id;
}

}  // namespace quillhaven::armor_viewer
