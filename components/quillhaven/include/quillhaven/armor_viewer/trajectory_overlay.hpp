#pragma once
// The overlay of one shot in a pane's viewport: the compared ships' flight paths (or a short entry
// stub), a marker on every plate up to where the first shell stopped, coloured by impact angle, the
// line through them and out of the ship, and where shells detonated. Lines are ribbons of two crossed
// quads, so they have a width in world units; that width follows the camera's distance.

#include "quillhaven/viewport_3d/viewport.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillhaven::armor_viewer {

using viewport_3d::LineMesh;
using viewport_3d::MeshId;
using viewport_3d::Vec3;
using viewport_3d::Vec4;

// What the overlay reads of a shot.
struct TrajectoryHitMark {
  Vec3 position{};
  float angle = 0;  // degrees
};
struct TrajectoryShipArc {
  std::span<const Vec3> points;
  std::uint64_t ship_index = 0;
};
struct TrajectoryDetonation {
  std::uint64_t ship_index = 0;
  Vec3 point{};
};
struct TrajectoryDrawing {
  std::vector<TrajectoryHitMark> hits;
  std::vector<TrajectoryShipArc> ship_arcs;
  std::vector<TrajectoryDetonation> detonation_points;
  Vec3 direction{};  // unit, the direction of fire at the impact
};

struct TrajectoryStyle {
  Vec4 color{};
  float size = 1.0F;  // scales the line width
};

// The line width unit h at a camera distance: distance / 200 within [0.15, 3.0].
[[nodiscard]] float trajectory_line_unit(float camera_distance);
// Green below 30 degrees, amber below 45, red from 45 on and for NaN.
[[nodiscard]] std::array<float, 3> impact_angle_color(float angle_degrees);

// The overlay's vertices and indices; empty for a shot without plates. `first_stop` is a plate index.
[[nodiscard]] LineMesh trajectory_mesh(const TrajectoryDrawing& shot, const TrajectoryStyle& style,
                                       std::optional<std::size_t> first_stop, float camera_distance,
                                       float marker_opacity);

// Uploads the overlay as one Overlay mesh with the given world-space flag and returns its id.
MeshId draw_trajectory(viewport_3d::Viewport3d& viewport, const TrajectoryDrawing& shot, const TrajectoryStyle& style,
                       std::optional<std::size_t> first_stop, float camera_distance, float marker_opacity,
                       bool world_space);

}  // namespace quillhaven::armor_viewer
