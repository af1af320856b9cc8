#pragma once
// Rays against the viewport's pickable meshes: every triangle hit along a ray, nearest first, and the
// model rotation between world and model space.

#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/viewport.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillhaven::viewport_3d {

struct PickHit {
  MeshId mesh = 0;
  std::uint64_t triangle = 0;  // its first index's position divided by 3
  float distance = 0;          // along the ray
  Vec3 point{};
  Vec3 normal{};  // unit face normal
};

struct PickCandidate {
  const PickMesh* mesh = nullptr;
  MeshId id = 0;
  bool visible = false;
};

// Every triangle of every visible candidate that the ray crosses, both faces counting, sorted stably by
// distance. Triangles with an index past the positions are skipped.
[[nodiscard]] std::vector<PickHit> pick_ray_hits(const Vec3& origin, const Vec3& direction,
                                                 const std::vector<PickCandidate>& meshes);

// One entry per pick copy; visible is the mesh's flag, false when the mesh is gone.
[[nodiscard]] std::vector<PickCandidate> visible_pick_meshes(const Viewport3d& viewport);

[[nodiscard]] Vec3 rotate_to_world(const Viewport3d& viewport, const Vec3& model_vector);
[[nodiscard]] Vec3 rotate_to_model(const Viewport3d& viewport, const Vec3& world_vector);
[[nodiscard]] WorldRay rotate_ray_to_model(const Viewport3d& viewport, const WorldRay& ray);

// Every hit of a world-space ray on the visible pickable meshes, nearest first, points and normals in
// world space.
[[nodiscard]] std::vector<PickHit> viewport_ray_hits(const Viewport3d& viewport, const WorldRay& ray);

using ViewportHit = PickHit;
// The nearest hit under a pointer in the viewport image drawn into `rect`.
[[nodiscard]] std::optional<ViewportHit> pick_viewport_hit(const Viewport3d& viewport, ScreenPoint pointer,
                                                           const ScreenRect& rect);

}  // namespace quillhaven::viewport_3d
