#include "quillhaven/viewport_3d/picking.hpp"

#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::viewport_3d {

namespace {

using namespace vector_math;

bool unrotated(const Viewport3d& viewport) {
  return std::abs(viewport.roll) <= 1e-6F && std::abs(viewport.tilt) <= 1e-6F;
}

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

std::vector<PickHit> pick_ray_hits(const Vec3& origin, const Vec3& direction,
                                   const std::vector<PickCandidate>& meshes) {
  std::vector<PickHit> hits;
  for (const PickCandidate& candidate : meshes) {
    if (!candidate.visible || candidate.mesh == nullptr) continue;
    const std::vector<Vec3>& p = candidate.mesh->positions;
    const std::vector<std::uint32_t>& indices = candidate.mesh->indices;
    const std::size_t triangles = indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
      const std::uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
      if (i0 >= p.size() || i1 >= p.size() || i2 >= p.size()) continue;
      const Vec3 e1 = sub(p[i1], p[i0]);
      const Vec3 e2 = sub(p[i2], p[i0]);
      const Vec3 h = cross(direction, e2);
      const float det = dot(e1, h);
      if (!(std::abs(det) >= 1e-7F)) continue;
      const Vec3 s = sub(origin, p[i0]);
      const float us = dot(s, h);
      // Most triangles miss: a test without the division throws them out first, with a margin so that
      // the exact test below decides every case near the edge.
      const float margin = std::abs(det) * 1e-5F;
      if (det > 0 ? (us < -margin || us > det + margin) : (us > margin || us < det - margin)) continue;
      const float u = us / det;
      if (!(u >= 0 && u <= 1)) continue;
      const Vec3 q = cross(s, e1);
      const float v = dot(direction, q) / det;
      if (!(v >= 0) || !(u + v <= 1)) continue;
      const float d = dot(e2, q) / det;
      if (!(d > 1e-7F)) continue;
      hits.push_back({candidate.id, t, d, add(origin, scale(direction, d)), normalise(cross(e1, e2))});
    }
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
  ViewportHit hit = hits.front();
  hit.point = rotate_to_world(viewport, hit.point);
  hit.normal = rotate_to_world(viewport, hit.normal);
  return hit;
}

}  // namespace quillhaven::viewport_3d
