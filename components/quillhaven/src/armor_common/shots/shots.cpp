#include "quillhaven/armor_common/shots/shots.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillhaven::armor_shots {

namespace {

namespace bl = dovuzeruro::ballistics;
namespace vp = viewport_3d;
namespace vm = viewport_3d::vector_math;
using armor_viewer_state::PlateInfo;
using bl::AmmoType;

constexpr float kShotLead = 50.0F;  // the shot line starts this far before the clicked point

bool is_ap(const ShellParams& shell) { return shell.ammo_type.kind == AmmoType::Kind::AP; }
bool splashes(const ShellParams& shell) {
  return shell.ammo_type.kind == AmmoType::Kind::HE || shell.ammo_type.kind == AmmoType::Kind::CS;
}

Vec3 unit_or(const Vec3& v, float floor) { return vm::scale(v, 1.0F / std::max(vm::length(v), floor)); }

// The first AP shell of the comparison, else the first shell of the first ship that has any.
const ShellParams* reference_shell(std::span<const PenCheckShip> ships) {
  for (const auto& ship : ships) {
    for (const auto& shell : ship.shells) {
      if (is_ap(shell)) return &shell;
    }
  }
  for (const auto& ship : ships) {
    if (!ship.shells.empty()) return &ship.shells.front();
  }
  return nullptr;
}

// A ship's arc shell: its first AP shell, else its first shell.
const ShellParams* arc_shell(const PenCheckShip& ship) {
  const auto ap = std::ranges::find_if(ship.shells, is_ap);
  if (ap != ship.shells.end()) return &*ap;
  return ship.shells.empty() ? nullptr : &ship.shells.front();
}

const ShellParams* first_splash_shell(std::span<const PenCheckShip> ships) {
  for (const auto& ship : ships) {
    const auto found = std::ranges::find_if(ship.shells, splashes);
    if (found != ship.shells.end()) return &*found;
  }
  return nullptr;
}

float ship_size(const ArmorPane& pane) {
  if (!pane.loaded) return 0.0F;
  const auto& ship = *pane.loaded;
  const float size = std::max(ship.bounds_max[0] - ship.bounds_min[0], ship.bounds_max[2] - ship.bounds_min[2]);
  return std::isfinite(size) && size > 0 ? size : 0.0F;
}

// The armor hits along the shot line from the one nearest the clicked point on, as plates of the pane.
std::vector<PlateHit> plates_along(const ArmorPane& pane, const Vec3& origin, const Vec3& direction) {
  const std::vector<vp::PickHit> hits = vp::viewport_ray_hits(pane.viewport, vp::WorldRay{origin, direction});
  if (hits.empty()) return {};
  const auto nearest = std::ranges::min_element(hits, [](const vp::PickHit& a, const vp::PickHit& b) {
    return std::abs(a.distance - kShotLead) < std::abs(b.distance - kShotLead);
  });
  // One small table per hit, so a mesh id never has to fit a narrower number and no whole table is copied.
  std::vector<vp::PlateTable> tables;
  std::vector<vp::RayHit> ray_hits;
  for (auto it = nearest; it != hits.end(); ++it) {
    const auto table =
        std::ranges::find(pane.plate_tables, it->mesh, &std::pair<MeshId, std::vector<PlateInfo>>::first);
    if (table == pane.plate_tables.end() || it->triangle >= table->second.size()) continue;
    const PlateInfo& plate = table->second[it->triangle];
    const auto part = static_cast<std::uint32_t>(tables.size());
    tables.push_back({part, {{std::string(plate.zone), std::string(plate.material_name), plate.thickness}}});
    ray_hits.push_back({part, 0, it->distance, it->point, it->normal});
  }
  return vp::collect_plate_hits(ray_hits, tables, direction);
}

// Arcs (each ship's arc shell) and stops (every AP shell) of a shot against the comparison.
void simulate_against(ShotTrajectory& shot, std::span<const PenCheckShip> ships, Vec3 heading, Vec3 entry, float size,
                      bool continue_past_ricochet, const ShotPorts& ports) {
  shot.arcs.clear();
  shot.stops.clear();
  shot.first_stop.reset();
  const float range = shot.range_km * 1000.0F;
  if (!(range > 0)) return;
  for (std::size_t s = 0; s < ships.size(); ++s) {
    const ShellParams* shell = arc_shell(ships[s]);
    if (shell == nullptr) continue;
    const auto model = bl::shell_ballistics(*shell);
    if (!model) continue;
    const auto impact = bl::impact_at_range(*model, range);
    if (!impact) continue;
    std::vector<Vec3> points;
    if (ports.trajectory_arc_points) points = ports.trajectory_arc_points(*model, *impact, heading, entry, size);
    shot.arcs.push_back({std::move(points), *impact, s});
  }
  for (std::size_t s = 0; s < ships.size(); ++s) {
    for (const ShellParams& shell : ships[s].shells) {
      if (!is_ap(shell)) continue;
      const auto model = bl::shell_ballistics(shell);
      if (!model) continue;
      const auto impact = bl::impact_at_range(*model, range);
      if (!impact) continue;
      const PenetrationResult result = simulate_shell_hits(*model, *impact, shot.plates, continue_past_ricochet);
      if (result.stop_index)
        shot.first_stop = std::min(shot.first_stop.value_or(*result.stop_index), *result.stop_index);
      if (const auto point = shot_stop_point(result, shot.plates, shot.direction)) shot.stops.push_back({s, *point});
    }
  }
}

Vec3 entry_point(const ShotTrajectory& shot) {
  if (!shot.plates.empty()) return shot.plates.front().position;
  return vm::add(shot.origin, vm::scale(shot.direction, kShotLead));
}

void draw_shot(ArmorPane& pane, ShotTrajectory& shot, const ShotPorts& ports) {
  if (shot.mesh) vp::remove_viewport_mesh(pane.viewport, *shot.mesh);
  shot.mesh.reset();
  shot.built_at_distance = pane.viewport.camera.distance;
  if (ports.draw_trajectory) {
    shot.mesh =
        ports.draw_trajectory(pane.viewport, shot, armor_viewer_state::trajectory_color(shot.color_slot),
                              pane.viewport.camera.distance, pane.marker_opacity, pane.trajectories_world_space);
  }
}

void remove_splash_meshes(ArmorPane& pane) {
  for (const MeshId id : pane.splash_meshes) vp::remove_viewport_mesh(pane.viewport, id);
  pane.splash_meshes.clear();
}

void upload_splash_mesh(ArmorPane& pane, std::span<const vp::Vertex> vertices, std::span<const std::uint32_t> indices) {
  if (vertices.empty()) return;
  const MeshId id = vp::add_overlay_mesh(pane.viewport, vertices, indices);
  vp::set_mesh_world_space(pane.viewport, id, true);
  pane.splash_meshes.push_back(id);
}

// The volume and, with hits, their mesh, from the pane's splash result.
void upload_splash_result(ArmorPane& pane, const ShotPorts& ports) {
  const SplashResult& result = *pane.splash_result;
  if (ports.splash_volume_mesh) {
    const vp::LineMesh volume = ports.splash_volume_mesh(result.boxes, result.point, result.size);
    upload_splash_mesh(pane, volume.vertices, volume.indices);
  }
  if (result.hits) upload_splash_mesh(pane, result.hits->vertices, result.hits->indices);
}

}  // namespace

std::optional<ImpactResult> impact_for_shell(const ShellParams& shell, float distance_m) {
  const auto model = bl::shell_ballistics(shell);
  if (!model) return std::nullopt;
  return bl::impact_at_range(*model, distance_m);
}

PenetrationResult simulate_shell_hits(const ShellBallistics& ballistics, const ImpactResult& impact,
                                      std::span<const PlateHit> plates, bool continue_past_ricochet) {
  std::vector<bl::ArmorPlateHit> triples;
  triples.reserve(plates.size());
  for (const PlateHit& plate : plates)
    triples.push_back({plate.thickness, plate.angle_degrees, plate.distance_behind_first});
  PenetrationResult result;
  result.outcome = bl::simulate_penetration(ballistics, impact, triples, continue_past_ricochet);
  const auto& outcome = result.outcome;
  if (outcome.detonation) result.detonation_distance = outcome.detonation->position;
  if (outcome.stopped_at && *outcome.stopped_at < triples.size()) {
    result.stop_index = outcome.stopped_at;
    result.stop_distance = triples[*outcome.stopped_at].position;
  } else if (outcome.detonation) {
    result.stop_index = outcome.last_plate_before_detonation.value_or(outcome.detonation->arming_plate);
    result.stop_distance = outcome.detonation->position;
  }
  return result;
}

std::optional<Vec3> shot_stop_point(const PenetrationResult& result, std::span<const PlateHit> plates, Vec3 direction) {
  if (!result.stop_distance || plates.empty()) return std::nullopt;
  return vm::add(plates.front().position, vm::scale(unit_or(direction, 1e-9F), *result.stop_distance));
}

std::vector<SplashBoxHit> splash_boxes_at_point(Vec3 point, float size, std::span<const SplashBoxHit> boxes) {
  armor_splash::SplashData data;
  data.boxes.assign(boxes.begin(), boxes.end());
  const armor_splash::SplashPointResult reached = armor_splash::splash_boxes_at_point(point, size, data, nullptr);
  std::vector<SplashBoxHit> out;
  for (const SplashBoxHit& box : boxes) {
    const bool taken = std::ranges::any_of(out, [&](const SplashBoxHit& b) { return b.name == box.name; });
    if (!taken && std::ranges::any_of(reached.hits, [&](const auto& hit) { return hit.box_name == box.name; }))
      out.push_back(box);
  }
  return out;
}

std::optional<float> splash_size(std::span<const PenCheckShip> ships) {
  std::optional<float> largest;
  for (const auto& ship : ships) {
    for (const auto& shell : ship.shells) {
      if (splashes(shell)) largest = std::max(largest.value_or(shell.caliber), shell.caliber);
    }
  }
  if (!largest) return std::nullopt;
  return *largest / 6.0F / 1000.0F;
}

void clear_trajectories(ArmorPane& pane) {
  for (const auto& shot : pane.trajectories) {
    if (shot.mesh) vp::remove_viewport_mesh(pane.viewport, *shot.mesh);
  }
  pane.trajectories.clear();
}

void fire_trajectory_shot(ArmorPane& pane, std::span<const PenCheckShip> ships, const ShotClick& click,
                          const ShotPorts& ports) {
  const auto hit = vp::pick_viewport_hit(pane.viewport, click.pointer, click.rect);
  if (!hit) {
    if (!click.shift) clear_trajectories(pane);
    return;
  }
  const auto ray = vp::screen_point_to_ray(pane.viewport.camera, click.pointer, click.rect);
  const Vec3 look = ray ? ray->direction : vm::sub(pane.viewport.camera.target, pane.viewport.camera.eye());
  const Vec3 heading = unit_or({look[0], 0.0F, look[2]}, 1e-6F);
  const float range = pane.trajectory_range_km * 1000.0F;

  Vec3 direction = ray ? ray->direction : Vec3{0, 0, -1};
  if (const ShellParams* reference = reference_shell(ships)) {
    if (const auto impact = impact_for_shell(*reference, range)) {
      const float fall = impact->impact_angle;
      direction = vm::normalise({std::cos(fall) * heading[0], -std::sin(fall), std::cos(fall) * heading[2]});
    }
  }

  ShotTrajectory shot;
  shot.direction = direction;
  shot.origin = vm::sub(hit->point, vm::scale(direction, kShotLead));
  shot.plates = plates_along(pane, shot.origin, direction);
  shot.range_km = pane.trajectory_range_km;
  const Vec3 entry = shot.plates.empty() ? hit->point : shot.plates.front().position;
  simulate_against(shot, ships, heading, entry, ship_size(pane), pane.continue_past_ricochet, ports);

  if (!click.shift) clear_trajectories(pane);
  shot.number = pane.next_trajectory_id++;
  shot.color_slot = static_cast<std::uint32_t>(std::min<std::size_t>(pane.trajectories.size(), UINT32_MAX));
  shot.rotation = {pane.viewport.roll, pane.viewport.tilt};
  for (const PlateHit& plate : shot.plates) shot.total_thickness += plate.thickness;
  draw_shot(pane, shot, ports);
  pane.trajectories.push_back(std::move(shot));
  if (ports.compute_results)
    ports.compute_results(pane.trajectories.back(), ships, pane.trajectory_ships_version, pane.continue_past_ricochet);
}

void recompute_trajectory(ShotTrajectory& shot, std::span<const PenCheckShip> ships, ArmorPane& pane,
                          const ShotPorts& ports) {
  const Vec3 heading = unit_or({shot.direction[0], 0.0F, shot.direction[2]}, 1e-6F);
  simulate_against(shot, ships, heading, entry_point(shot), ship_size(pane), pane.continue_past_ricochet, ports);
  draw_shot(pane, shot, ports);
  if (ports.compute_results)
    ports.compute_results(shot, ships, pane.trajectory_ships_version, pane.continue_past_ricochet);
}

void rebuild_trajectory_meshes(ArmorPane& pane, const ShotPorts& ports) {
  for (ShotTrajectory& shot : pane.trajectories) draw_shot(pane, shot, ports);
}

void run_splash_analysis(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotClick& click,
                         const ShotPorts& ports) {
  const auto hit = vp::pick_viewport_hit(pane.viewport, click.pointer, click.rect);
  remove_splash_meshes(pane);
  if (!hit) {
    pane.splash_result.reset();
    return;
  }
  // Without an HE or SAP shell left on the list the cube has no size: only the boxes holding the point.
  const float size = splash_size(ships).value_or(0.0F);
  SplashResult result{hit->point, size, {}, std::nullopt, {}, std::nullopt};
  const bool has_boxes = pane.loaded && pane.loaded->splash;
  if (has_boxes) {
    // The boxes lie in the model's axes; the picked point is in the world's.
    const Vec3 model_point = vp::rotate_to_model(pane.viewport, hit->point);
    const armor_splash::SplashData& splash = *pane.loaded->splash;
    armor_splash::SplashPointResult reached =
        armor_splash::splash_boxes_at_point(model_point, size, splash, &splash.hit_location_values);
    result.reached = std::move(reached.hits);
    result.containing_box = std::move(reached.containing_box);
    result.boxes = splash_boxes_at_point(model_point, size, splash.boxes);
  }
  const ShellParams* shell = first_splash_shell(ships);
  if (has_boxes && !result.boxes.empty() && shell != nullptr && ports.splash_volume_hits)
    result.hits = ports.splash_volume_hits(*pane.loaded, result.point, result.size, *shell, ifhe);
  pane.splash_result = std::move(result);
  upload_splash_result(pane, ports);
}

void rebuild_splash_meshes(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotPorts& ports) {
  remove_splash_meshes(pane);
  if (!pane.splash_result) return;
  SplashResult& result = *pane.splash_result;
  const ShellParams* shell = first_splash_shell(ships);
  if (pane.loaded && pane.loaded->splash && !result.boxes.empty() && shell != nullptr && ports.splash_volume_hits) {
    result.hits = ports.splash_volume_hits(*pane.loaded, result.point, result.size, *shell, ifhe);
  } else {
    result.hits.reset();
  }
  upload_splash_result(pane, ports);
}

}  // namespace quillhaven::armor_shots
