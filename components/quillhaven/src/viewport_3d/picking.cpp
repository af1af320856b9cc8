/*
 * Finds which mesh triangles lie under a ray or the pointer. The viewport's roll and tilt are not
 * applied to the meshes; the ray is turned into model space instead, tested there against the
 * visible meshes, and the points and normals of the hits are turned back. Hits are sorted by
 * distance, with ties kept in order of mesh id and then triangle. viewport_ray_hits returns them
 * all, pick_viewport_hit just the nearest.
 */
#include "quillhaven/viewport_3d/picking.hpp"

#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::viewport_3d {

namespace {

using namespace vector_math;

// Both directions of rotation use this one test, so a vector is never turned one way and left
// alone the other.
bool unrotated(const Viewport3d& viewport) {
  return std::abs(viewport.roll) <= 1e-6F && std::abs(viewport.tilt) <= 1e-6F;
}

// Leaves out the translation column, so one function serves points and directions alike.
Vec3 apply3(const Mat4& m, const Vec3& v) {
  return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
          m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

// The transpose of the rotation's 3 x 3 part: its inverse.
Vec3 apply3_transposed(const Mat4& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
          m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

}  // namespace

// Uses the Möller-Trumbore test, which solves for the position (u, v) in the triangle and the
// distance along the ray. Distances are in units of direction's length, so they are true lengths
// when it is normalised. Triangles are hit from either side.
std::vector<PickHit> pick_ray_hits(const Vec3& origin, const Vec3& direction,
                                   const std::vector<PickCandidate>& meshes) {
  using V4 = float __attribute__((vector_size(16)));
  using M4 = std::int32_t __attribute__((vector_size(16)));
  std::vector<PickHit> hits;
  for (const PickCandidate& candidate : meshes) {
    if (!candidate.visible || candidate.mesh == nullptr) continue;
    const std::vector<Vec3>& p = candidate.mesh->positions;
    const std::vector<std::uint32_t>& indices = candidate.mesh->indices;
    const std::size_t triangles = indices.size() / 3;
    const auto test = [&](std::size_t t) {
      const std::uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
      if (i0 >= p.size() || i1 >= p.size() || i2 >= p.size()) return;
      const Vec3 e1 = sub(p[i1], p[i0]);
      const Vec3 e2 = sub(p[i2], p[i0]);
      const Vec3 h = cross(direction, e2);
      const float det = dot(e1, h);
      // Rejects rays parallel to the triangle and triangles with next to no area.
      if (!(std::abs(det) >= 1e-7F)) return;
      const Vec3 s = sub(origin, p[i0]);
      const float us = dot(s, h);
      // Most triangles miss: a test without the division throws them out first, with a margin so that
      // the exact test below decides every case near the edge.
      const float margin = std::abs(det) * 1e-5F;
      // Compares us with det instead of u with 1. For a negative det the range flips: det = -2
      // keeps us from -2 to 0, give or take the margin.
      if (det > 0 ? (us < -margin || us > det + margin) : (us > margin || us < det - margin)) return;
      const float u = us / det;
      if (!(u >= 0 && u <= 1)) return;
      const Vec3 q = cross(s, e1);
      const float v = dot(direction, q) / det;
      if (!(v >= 0) || !(u + v <= 1)) return;
      const float d = dot(e2, q) / det;
      // Drops triangles at or behind the ray's origin.
      if (!(d > 1e-7F)) return;
      hits.push_back({candidate.id, t, d, add(origin, scale(direction, d)), normalise(cross(e1, e2))});
    };
    // The first test of four triangles at once, with the very operations of `test` in the same order
    // (IEEE single precision, no fused steps), so a triangle it throws out is one `test` throws out;
    // the rest go through `test` itself.
    const V4 dx = {direction[0], direction[0], direction[0], direction[0]};
    const V4 dy = {direction[1], direction[1], direction[1], direction[1]};
    const V4 dz = {direction[2], direction[2], direction[2], direction[2]};
    const V4 ox = {origin[0], origin[0], origin[0], origin[0]};
    const V4 oy = {origin[1], origin[1], origin[1], origin[1]};
    const V4 oz = {origin[2], origin[2], origin[2], origin[2]};
    std::size_t t = 0;
    for (; t + 4 <= triangles; t += 4) {
      const std::uint32_t* ix = &indices[3 * t];
      std::uint32_t largest = 0;
      for (int k = 0; k < 12; ++k) largest = std::max(largest, ix[k]);
      // The lanes below read positions unchecked, so a group with a bad index goes through test
      // one by one, and just the bad triangle is lost.
      if (largest >= p.size()) {
        for (std::size_t j = 0; j < 4; ++j) test(t + j);
        continue;
      }
      const auto lanes = [&](int corner, int axis) {
        // One coordinate of one corner from each of four triangles, whose indices lie three apart.
        return V4{p[ix[corner]][axis], p[ix[3 + corner]][axis], p[ix[6 + corner]][axis], p[ix[9 + corner]][axis]};
      };
      const V4 x0 = lanes(0, 0), y0 = lanes(0, 1), z0 = lanes(0, 2);
      const V4 e1x = lanes(1, 0) - x0, e1y = lanes(1, 1) - y0, e1z = lanes(1, 2) - z0;
      const V4 e2x = lanes(2, 0) - x0, e2y = lanes(2, 1) - y0, e2z = lanes(2, 2) - z0;
      const V4 hx = dy * e2z - dz * e2y;
      const V4 hy = dz * e2x - dx * e2z;
      const V4 hz = dx * e2y - dy * e2x;
      const V4 det = e1x * hx + e1y * hy + e1z * hz;
      const V4 us = (ox - x0) * hx + (oy - y0) * hy + (oz - z0) * hz;
      const V4 abs_det = det < 0 ? -det : det;
      const V4 margin = abs_det * 1e-5F;
      // Vector comparisons give all ones or all zeros per lane, so & and | pick between the two
      // signs of det without a branch.
      const M4 positive = det > 0;
      const M4 outside =
          (positive & ((us < -margin) | (us > det + margin))) | (~positive & ((us > margin) | (us < det - margin)));
      const M4 keep = (abs_det >= 1e-7F) & ~outside;
      if (!(keep[0] | keep[1] | keep[2] | keep[3])) continue;
      for (std::size_t j = 0; j < 4; ++j) {
        if (keep[j] != 0) test(t + j);
      }
    }
    // Takes the last zero to three triangles: with 10, two groups cover 0 to 7 and this loop tests
    // 8 and 9.
    for (; t < triangles; ++t) test(t);
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const PickHit& a, const PickHit& b) { return a.distance < b.distance; });
  return hits;
}

std::vector<PickCandidate> visible_pick_meshes(const Viewport3d& viewport) {
  std::vector<PickCandidate> out;
  out.reserve(viewport.pick_meshes.size());
  for (const auto& [id, pick] : viewport.pick_meshes) {
    const auto mesh = viewport.meshes.find(id);
    // A pick mesh with no entry in viewport.meshes counts as hidden. The pointer refers into
    // viewport.pick_meshes, so the result must not outlive it.
    out.push_back({&pick, id, mesh != viewport.meshes.end() && mesh->second.visible});
  }
  // The pick order decides ties of equal distance; keep it the same from frame to frame.
  std::sort(out.begin(), out.end(), [](const PickCandidate& a, const PickCandidate& b) { return a.id < b.id; });
  return out;
}

Vec3 rotate_to_world(const Viewport3d& viewport, const Vec3& model_vector) {
  if (unrotated(viewport)) return model_vector;
  return apply3(model_matrix(viewport.roll, viewport.tilt), model_vector);
}

Vec3 rotate_to_model(const Viewport3d& viewport, const Vec3& world_vector) {
  if (unrotated(viewport)) return world_vector;
  return apply3_transposed(model_matrix(viewport.roll, viewport.tilt), world_vector);
}

WorldRay rotate_ray_to_model(const Viewport3d& viewport, const WorldRay& ray) {
  // Rotation keeps lengths, so distances measured along the model ray hold in world space too and
  // are not converted back.
  return {rotate_to_model(viewport, ray.origin), rotate_to_model(viewport, ray.direction)};
}

std::vector<PickHit> viewport_ray_hits(const Viewport3d& viewport, const WorldRay& ray) {
  const WorldRay model_ray = rotate_ray_to_model(viewport, ray);
  std::vector<PickHit> hits = pick_ray_hits(model_ray.origin, model_ray.direction, visible_pick_meshes(viewport));
  for (PickHit& hit : hits) {
    hit.point = rotate_to_world(viewport, hit.point);
    hit.normal = rotate_to_world(viewport, hit.normal);
  }
  return hits;
}

std::optional<ViewportHit> pick_viewport_hit(const Viewport3d& viewport, ScreenPoint pointer, const ScreenRect& rect) {
  const std::optional<WorldRay> ray = screen_point_to_ray(viewport.camera, pointer, rect);
  if (!ray) return std::nullopt;
  const WorldRay model_ray = rotate_ray_to_model(viewport, *ray);
  const std::vector<PickHit> hits = pick_ray_hits(model_ray.origin, model_ray.direction, visible_pick_meshes(viewport));
  if (hits.empty()) return std::nullopt;
  // The list is sorted, so the first hit is the nearest; the others are dropped without being
  // turned back.
  ViewportHit hit = hits.front();
  hit.point = rotate_to_world(viewport, hit.point);
  hit.normal = rotate_to_world(viewport, hit.normal);
  return hit;
}

}  // namespace quillhaven::viewport_3d
