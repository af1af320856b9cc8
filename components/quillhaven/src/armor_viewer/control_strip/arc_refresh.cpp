/*
 * Brings a pane's stored shots up to date after an option or the roll has changed. An option
 * change hands each shot straight to the shared recompute, while a roll change first turns the
 * shot's line to the new roll and picks the plates along it again. The roll a shot was last aimed
 * at is kept in its own rotation, so the turn is always relative to that.
 */
#include "quillhaven/armor_viewer/control_strip/control_strip.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_viewer::control_strip {

namespace {

namespace vp = viewport_3d;
namespace vm = viewport_3d::vector_math;
using armor_common::armor_viewer_state::PlateHit;
using armor_common::armor_viewer_state::PlateInfo;
using armor_common::armor_viewer_state::ShotTrajectory;

// The shot line starts this far before the impact point.
constexpr float kLead = 50.0F;
constexpr float kToDegrees = 57.29578F;

// About the model's roll axis by `a` radians.
vp::Vec3 turned(const vp::Vec3& v, float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  return {v[0] * c - v[1] * s, v[0] * s + v[1] * c, v[2]};
}

// The plates along the ray from the hit nearest `impact` on, as the pane's plate tables name them.
std::vector<PlateHit> plates_from_nearest(const ArmorPane& pane, const vp::Vec3& origin, const vp::Vec3& direction,
                                          const vp::Vec3& impact) {
  const std::vector<vp::PickHit> hits = vp::viewport_ray_hits(pane.viewport, vp::WorldRay{origin, direction});
  if (hits.empty()) return {};
  // Squared distances order the hits just as true distances would, so no root is taken.
  const auto squared = [&](const vp::PickHit& hit) {
    const vp::Vec3 d = vm::sub(hit.point, impact);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  };
  // min_element keeps the earlier of equal distances.
  const auto nearest = std::ranges::min_element(
      hits, [&](const vp::PickHit& a, const vp::PickHit& b) { return squared(a) < squared(b); });
  std::vector<PlateHit> plates;
  for (auto it = nearest; it != hits.end(); ++it) {
    const auto table =
        std::ranges::find(pane.plate_tables, it->mesh, &std::pair<vp::MeshId, std::vector<PlateInfo>>::first);
    // A mesh without a plate table, or a triangle past its table's end, is skipped, so the first
    // plate listed need not be the nearest hit.
    if (table == pane.plate_tables.end() || it->triangle >= table->second.size()) continue;
    const PlateInfo& plate = table->second[it->triangle];
    // The absolute value makes the normal's facing irrelevant, and the cap keeps rounding above 1
    // from turning acos into NaN. A cosine of 0.5 gives 60 degrees, a head-on hit 0.
    const float cosine = std::min(std::abs(vm::dot(it->normal, direction)), 1.0F);
    plates.push_back({std::string(plate.zone), std::string(plate.material_name), it->point, plate.thickness,
                      std::acos(cosine) * kToDegrees, it->distance - nearest->distance});
  }
  return plates;
}

void reaim(ShotTrajectory& shot, const ArmorPane& pane) {
  const float roll = pane.viewport.roll;
  // Old roll minus new: a shot stored at 0.5 and a pane now at 0.2 turn by 0.3 radians.
  const float a = shot.rotation[0] - roll;
  vp::Vec3 impact = shot.impact_point;
  vp::Vec3 direction = shot.direction;
  if (a != 0.0F) {
    impact = turned(impact, a);
    direction = turned(direction, a);
  }
  const float length = vm::length(direction);
  // The lead distance and the plate angles need a unit direction; a zero one is left alone to
  // avoid dividing by zero.
  if (length > 0.0F) direction = vm::scale(direction, 1.0F / length);
  const vp::Vec3 origin = vm::sub(impact, vm::scale(direction, kLead));
  shot.plates = plates_from_nearest(pane, origin, direction, impact);
  shot.total_thickness = 0;
  for (const PlateHit& plate : shot.plates) shot.total_thickness += plate.thickness;
  shot.impact_point = impact;
  shot.origin = origin;
  shot.direction = direction;
  // Recorded last so that another call at the same roll turns nothing.
  shot.rotation[0] = roll;
}

}  // namespace

void refresh_arcs_after_option_change(ArmorPane& pane, std::span<const tab::PenCheckShip> ships,
                                      const armor_common::shots::ShotPorts& ports) {
  for (ShotTrajectory& shot : pane.trajectories) armor_common::shots::recompute_trajectory(shot, ships, pane, ports);
}

void reaim_arcs_after_roll_change(ArmorPane& pane, std::span<const tab::PenCheckShip> ships,
                                  const armor_common::shots::ShotPorts& ports) {
  for (ShotTrajectory& shot : pane.trajectories) {
    // Must come first, so that the recompute receives the turned line and its new plates.
    reaim(shot, pane);
    armor_common::shots::recompute_trajectory(shot, ships, pane, ports);
  }
}

}  // namespace quillhaven::armor_viewer::control_strip
