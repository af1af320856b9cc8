/*
 * Builds the geometry that marks armour plates, hull parts or splash boxes, and swaps it in and
 * out of the viewport as the request changes. build_highlight_mesh picks a builder by the target's
 * type, and each builder appends to one LineMesh. The sync functions upload that mesh and keep its
 * id beside the target it was built for. The next call compares only that target, so a change of
 * filter or source alone does not rebuild a highlight: the stored pair has to be cleared first.
 */
#include "quillhaven/armor_viewer/highlight.hpp"

#include "quillhaven/state/armor_viewer/zone_thickness.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_viewer {

namespace {

using namespace viewport_3d::vector_math;
using dovuzeruro::model_export::HullMesh;
using dovuzeruro::model_export::MountInfo;
using dovuzeruro::models::SplashBox;

// Distance each corner is moved along its normal, so that the highlight does not lie in exactly
// the same plane as the surface it marks.
constexpr float kLift = 0.01F;

// Appends one triangle's lifted corners, placed by the mesh's mount. False when a corner is past the
// positions.
bool push_lifted_triangle(LineMesh& mesh, const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
                          const std::uint32_t* corner, const std::optional<MountInfo>& mount, const Vec4& color) {
  // All three corners are checked before anything is appended, so a rejected triangle leaves
  // neither vertices nor indices behind.
  if (corner[0] >= positions.size() || corner[1] >= positions.size() || corner[2] >= positions.size()) return false;
  const auto v = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int k = 0; k < 3; ++k) {
    Vec3 p = positions[corner[k]];
    // The normals may be fewer than the positions; a corner without one is lifted straight up
    // along y.
    Vec3 n = corner[k] < normals.size() ? normals[corner[k]] : Vec3{0, 1, 0};
    if (mount) {
      // The matrix is column-major with its translation in m[12] to m[14]. The normal below leaves
      // those out: a mount shifted by (5, 0, 0) moves the point but must not tilt the normal.
      const auto& m = mount->transform;
      p = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
           m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
      const Vec3 t{m[0] * n[0] + m[4] * n[1] + m[8] * n[2], m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
                   m[2] * n[0] + m[6] * n[1] + m[10] * n[2]};
      const float l = length(t);
      // A mount that scales would also scale the lift, so the normal is brought back to length 1:
      // under a scale of 2, (0, 1, 0) becomes (0, 2, 0) and is divided by 2. A zero or non-finite
      // length gives a zero normal, and the corner then stays unlifted.
      n = l < 1e-10F || !std::isfinite(l) ? Vec3{0, 0, 0} : scale(t, 1.0F / l);
    }
    mesh.vertices.push_back({add(p, scale(n, kLift)), n, color, {0, 0}});
  }
  // v was read before the three corners went in, so it names the first of them. Corners are not
  // shared between triangles: the second triangle of a mesh gets indices 3, 4, 5.
  mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2});
  return true;
}

// Shared by the three armour targets, which differ only in the predicate passed as matches.
template <class Matches>
void armor_triangles(LineMesh& mesh, std::span<const InteractiveArmorMesh> meshes, const PlateFilter& filter,
                     Matches matches) {
  for (const InteractiveArmorMesh& armor : meshes) {
    // There is one plate record per triangle, and the shorter list sets the limit: 10 indices and
    // 4 plates give min(3, 4) = 3 triangles.
    const std::size_t triangles = std::min(armor.indices.size() / 3, armor.plates.size());
    for (std::size_t t = 0; t < triangles; ++t) {
      const PlateInfo& plate = armor.plates[t];
      // The filter's own order tests thickness and hidden panels before the target.
      if (!matches(plate) || !plate_is_shown(plate, filter)) continue;
      // The result is ignored on purpose of the loop: a triangle with a bad index is skipped and
      // the rest are still drawn.
      push_lifted_triangle(mesh, armor.positions, armor.normals, &armor.indices[3 * t], armor.mount, kHighlightColor);
    }
  }
}

// Takes whole meshes by exact name; the plate filter plays no part here. An incomplete last
// triangle is dropped: with 7 indices the loop runs for t = 0 and t = 3 and stops at 6.
void hull_triangles(LineMesh& mesh, std::span<const HullMesh> meshes, const std::vector<std::string>& names) {
  for (const HullMesh& hull : meshes) {
    if (std::find(names.begin(), names.end(), hull.name) == names.end()) continue;
    for (std::size_t t = 0; t + 2 < hull.indices.size(); t += 3) {
      push_lifted_triangle(mesh, hull.positions, hull.normals, &hull.indices[t], hull.mount, kHighlightColor);
    }
  }
}

// Draws each box edge as a thin flat quad of two triangles, so one box adds 48 vertices and 72
// indices.
void splash_box_edges(LineMesh& mesh, std::span<const SplashBox> boxes, const std::vector<std::string>& names) {
  for (const SplashBox* box : select_splash_boxes_by_name(boxes, names)) {
    const Vec3& m = box->min;
    const Vec3& x = box->max;
    // Corners 0 to 3 go round the face at the lowest z and 4 to 7 repeat that order at the
    // highest. kEdges relies on this: four edges per face, then four joining each corner to the
    // one 4 further on.
    const std::array<Vec3, 8> c = {Vec3{m[0], m[1], m[2]}, Vec3{x[0], m[1], m[2]}, Vec3{x[0], x[1], m[2]},
                                   Vec3{m[0], x[1], m[2]}, Vec3{m[0], m[1], x[2]}, Vec3{x[0], m[1], x[2]},
                                   Vec3{x[0], x[1], x[2]}, Vec3{m[0], x[1], x[2]}};
    constexpr std::array<std::pair<int, int>, 12> kEdges = {
        {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    for (const auto& [i, j] : kEdges) {
      const Vec3& a = c[static_cast<std::size_t>(i)];
      const Vec3& b = c[static_cast<std::size_t>(j)];
      const Vec3 d = sub(b, a);
      const float ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
      Vec3 o;
      // o is the cross product of the edge with an axis along which the edge is not longest, so it
      // is perpendicular to the edge and does not vanish unless the edge does. For d = (4, 0, 0)
      // the last branch gives (0, 0, -4).
      if (ax <= ay && ax <= az) {
        o = {0, -d[2], d[1]};
      } else if (az < ay) {
        o = {-d[1], d[0], 0};
      } else {
        o = {d[2], 0, -d[0]};
      }
      // Half the ribbon's width, so each edge is 0.01 wide. The lower bound avoids a division by
      // zero for a box that is flat along this edge; o is then zero and the quad collapses to a
      // point.
      o = scale(o, 0.005F / std::max(length(o), 1e-10F));
      const auto v = static_cast<std::uint32_t>(mesh.vertices.size());
      for (const Vec3& p : {sub(a, o), add(a, o), sub(b, o), add(b, o)}) {
        mesh.vertices.push_back({p, {0, 1, 0}, kSplashBoxHighlightColor, {0, 0}});
      }
      mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
    }
  }
}

}  // namespace

// The pointers lead into the caller's boxes and are valid only as long as those are. The order is
// that of boxes, not of names, and boxes that share a name are all returned.
std::vector<const SplashBox*> select_splash_boxes_by_name(std::span<const SplashBox> boxes,
                                                          const std::vector<std::string>& names) {
  std::vector<const SplashBox*> out;
  for (const SplashBox& box : boxes) {
    if (std::find(names.begin(), names.end(), box.name) != names.end()) out.push_back(&box);
  }
  return out;
}

// The mesh comes back empty when nothing matches. The final else takes whatever target type is
// left, so a new alternative needs its own branch above it unless it also lists splash box names.
LineMesh build_highlight_mesh(const HighlightSource& source, const state::armor_viewer::HighlightTarget& target,
                              const PlateFilter& filter) {
  LineMesh mesh;
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, state::armor_viewer::ZoneHighlight>) {
          armor_triangles(mesh, source.armor_meshes, filter, [&](const PlateInfo& p) { return p.zone == t.zone; });
        } else if constexpr (std::is_same_v<T, state::armor_viewer::ZoneMaterialHighlight>) {
          armor_triangles(mesh, source.armor_meshes, filter,
                          [&](const PlateInfo& p) { return p.zone == t.zone && p.material_name == t.material; });
        } else if constexpr (std::is_same_v<T, state::armor_viewer::PlateKey>) {
          armor_triangles(mesh, source.armor_meshes, filter, [&](const PlateInfo& p) {
            // Thickness is compared through thickness_key, so a match does not hang on two floats
            // being exactly equal.
            return p.zone == t.zone && p.material_name == t.material &&
                   state::armor_viewer::thickness_key(p.thickness) == t.thickness_tenths;
          });
        } else if constexpr (std::is_same_v<T, state::armor_viewer::HullPartsHighlight>) {
          hull_triangles(mesh, source.hull_meshes, t.names);
        } else {
          splash_box_edges(mesh, source.splash_boxes, t.names);
        }
      },
      target);
  return mesh;
}

MeshId build_plate_highlight_mesh(viewport_3d::Viewport3d& viewport, std::span<const InteractiveArmorMesh> armor_meshes,
                                  const state::armor_viewer::PlateKey& key, const PlateFilter& filter,
                                  const Vec4& color) {
  // A PlateKey target reads the armour meshes alone, so the hull and splash sources can stay
  // empty.
  LineMesh mesh = build_highlight_mesh({armor_meshes, {}, {}}, key, filter);
  if (color != kHighlightColor) {
    for (auto& v : mesh.vertices) v.color = color;
  }
  return viewport_3d::add_overlay_mesh(viewport, mesh.vertices, mesh.indices);
}

// Brings the shown mesh in line with the request. With A shown and B requested, A is removed and B
// is built; with A shown and no request, A is only removed; with A shown and A requested, nothing
// happens.
void sync_highlight(std::optional<ShownHighlight>& highlight, viewport_3d::Viewport3d& viewport,
                    const HighlightSource& source, const std::optional<state::armor_viewer::HighlightTarget>& requested,
                    const PlateFilter& filter) {
  if (!highlight && !requested) return;
  if (highlight && requested && highlight->first == *requested) return;
  if (highlight) {
    viewport_3d::remove_viewport_mesh(viewport, highlight->second);
    // Cleared together with the removal, so that the id of a removed mesh is not kept when the
    // function returns just below.
    highlight.reset();
  }
  if (!requested) return;
  const LineMesh mesh = build_highlight_mesh(source, *requested, filter);
  highlight = ShownHighlight{*requested, viewport_3d::add_overlay_mesh(viewport, mesh.vertices, mesh.indices)};
}

// Follows the same steps as sync_highlight for the plate under the pointer, with the extra
// condition that a new mesh is built only while a ship is present.
void sync_hover_highlight(std::optional<HoverHighlight>& hover, viewport_3d::Viewport3d& viewport,
                          std::span<const InteractiveArmorMesh> armor_meshes, bool has_ship,
                          const std::optional<state::armor_viewer::PlateKey>& hovered, const PlateFilter& filter) {
  if (hover && hovered && hover->first == *hovered) return;
  if (hover) {
    viewport_3d::remove_viewport_mesh(viewport, hover->second);
    hover.reset();
  }
  if (!hovered || !has_ship) return;
  hover = HoverHighlight{*hovered, build_plate_highlight_mesh(viewport, armor_meshes, *hovered, filter)};
}

}  // namespace quillhaven::armor_viewer
