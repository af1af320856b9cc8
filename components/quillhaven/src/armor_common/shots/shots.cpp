/*
 * Turns a click on the armor view into a shot or a splash check and keeps the results on the pane.
 * A shot gets its direction from the fall angle of a reference shell, is traced through the armor
 * into an ordered list of plates, and is then run against the AP shells of the compared ships
 * before it is drawn. Ballistic models, impacts and flight paths come from per-thread tables that
 * the shot functions share. A splash check moves the picked point into the model's axes, finds the
 * boxes reached there and uploads overlay meshes. Drawing and some of the computing go through
 * optional callables in ShotPorts, which are tested before they are called.
 */
#include "quillhaven/armor_common/shots/shots.hpp"

#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

namespace quillhaven::armor_common::shots {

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

// The floor bounds the divisor, so a zero vector comes back as zero instead of dividing by zero. A
// vector shorter than the floor comes back shorter than unit length: length 1e-7 with floor 1e-6
// gives length 0.1.
Vec3 unit_or(const Vec3& v, float floor) { return vm::scale(v, 1.0F / std::max(vm::length(v), floor)); }

// The armor analysis runs on the GUI thread and fires the same shells at the same ranges again on every
// re-fire (a roll drag re-fires every frame), so flights are remembered per thread. The functions are pure:
// a remembered answer is the computed one. Each table is emptied when it grows past its cap.
constexpr std::size_t kMemoCap = 4096;

template <class T>
void hash_in(std::size_t& seed, const T& value) {
  // The shifted seed is part of the mix, so the result depends on the order in which the values
  // are fed in.
  seed ^= std::hash<T>{}(value) + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

// Leaving a field out of this hash only costs extra collisions, because the map settles a match
// with ShellParams' own ==. A field may be added only if == compares it too; otherwise equal
// shells could hash differently.
struct ShellParamsHash {
  std::size_t operator()(const ShellParams& shell) const {
    std::size_t seed = 0;
    hash_in(seed, shell.name);
    hash_in(seed, shell.caliber);
    hash_in(seed, shell.muzzle_speed);
    hash_in(seed, shell.mass);
    hash_in(seed, shell.krupp);
    return seed;
  }
};

// What a flight and its impact depend on: the whole model, compared bit for bit, and the range or angle.
struct FlightKey {
  // Sized for the whole struct, padding included, so the packed fields fit. The unused tail stays
  // zero and compares equal between keys.
  std::array<unsigned char, sizeof(ShellBallistics)> model{};
  // Holds the bit pattern of the range or launch angle, not its value. Thus 0.0 and -0.0 are
  // different keys, while a NaN matches a NaN with the same bits and is found again.
  std::uint32_t argument = 0;
  // Number of samples of a path; impacts use 0.
  std::size_t count = 0;
  friend bool operator==(const FlightKey&, const FlightKey&) = default;
};
struct FlightKeyHash {
  std::size_t operator()(const FlightKey& key) const {
    // Hashes the full buffer, tail included, which works because flight_key starts from zeroed
    // bytes.
    std::size_t seed = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.model.data()), key.model.size()));
    hash_in(seed, key.argument);
    hash_in(seed, key.count);
    return seed;
  }
};

// Each model field that can change a flight or an impact has to be packed here. If one were left
// out, two models differing only in that field would share a remembered answer.
FlightKey flight_key(const ShellBallistics& model, float argument, std::size_t count) {
  // Field by field into a zeroed buffer, so padding never enters the key.
  FlightKey key;
  std::size_t at = 0;
  const auto put = [&](const auto& field) {
    // For a reference, sizeof gives the size of the field referred to, so each field takes exactly
    // its own bytes and the next one follows without a gap.
    std::memcpy(key.model.data() + at, &field, sizeof field);
    at += sizeof field;
  };
  put(model.drag_factor);
  put(model.penetration_factor);
  put(model.caliber);
  put(model.mass);
  put(model.muzzle_speed);
  put(model.krupp);
  put(model.air_drag);
  put(model.normalization);
  put(model.ricochet_at);
  put(model.always_ricochet_at);
  put(model.detonator);
  put(model.detonator_threshold);
  put(model.capped);
  key.argument = std::bit_cast<std::uint32_t>(argument);
  key.count = count;
  return key;
}

// The optional values let a failed computation be remembered as well, so a shell without a model
// is not tried again on each re-fire.
struct BallisticsMemo {
  std::unordered_map<ShellParams, std::optional<ShellBallistics>, ShellParamsHash> models;
  std::unordered_map<FlightKey, std::optional<ShellImpact>, FlightKeyHash> impacts;
  std::unordered_map<FlightKey, bl::TrajectoryProfile, FlightKeyHash> paths;
};

// Being thread_local, the tables need no lock, and a reference obtained from them belongs to the
// calling thread's tables.
BallisticsMemo& memo() {
  thread_local BallisticsMemo tables;
  return tables;
}

template <class Map, class Key, class Compute>
const typename Map::mapped_type& remembered(Map& map, const Key& key, Compute&& compute) {
  // The returned reference points at the stored element. It survives later insertions, even when
  // the map rehashes, but not a clear, which any later miss on the same map can trigger.
  if (const auto found = map.find(key); found != map.end()) return found->second;
  // The check runs only on a miss and before the insertion: with 4096 entries stored, a new key
  // empties the table and becomes its single entry.
  if (map.size() >= kMemoCap) map.clear();
  return map.emplace(key, compute()).first->second;
}

// Returns a copy, so callers may hold the model while later lookups empty the table.
std::optional<ShellBallistics> memoised_ballistics(const ShellParams& shell) {
  return remembered(memo().models, shell, [&] { return bl::shell_ballistics(shell); });
}

std::optional<ShellImpact> memoised_impact(const ShellBallistics& model, float range) {
  return remembered(memo().impacts, flight_key(model, range, 0), [&] { return bl::impact_at_range(model, range); });
}

// Hands out a reference to avoid copying the points. Use it before the next call on this thread,
// since a miss there may clear the table.
const bl::TrajectoryProfile& memoised_path(const ShellBallistics& model, float launch_angle, std::size_t count) {
  return remembered(memo().paths, flight_key(model, launch_angle, count),
                    [&] { return bl::simulate_trajectory(model, launch_angle, count); });
}

// The first AP shell of the comparison, else the first shell of the first ship that has any.
const ShellParams* reference_shell(std::span<const PenCheckShip> ships) {
  // All ships are searched for AP before the fallback is considered: if the first ship has only HE
  // and the second has AP, the second ship's AP shell is chosen. The pointer refers into the
  // caller's list and lives no longer than it.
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

// Goes by list order, not by caliber; the size of the splash volume comes from splash_size
// instead.
const ShellParams* first_splash_shell(std::span<const PenCheckShip> ships) {
  for (const auto& ship : ships) {
    const auto found = std::ranges::find_if(ship.shells, splashes);
    if (found != ship.shells.end()) return &*found;
  }
  return nullptr;
}

// The larger of the ship's x and z extents; 10 without a ship, or for bounds of an empty or broken model.
float ship_size(const ArmorPane& pane) {
  constexpr float kNoShip = 10.0F;
  if (!pane.loaded) return kNoShip;
  const auto& ship = *pane.loaded;
  // Only the horizontal axes count; the height, index 1, is left out.
  const float size = std::max(ship.bounds_max[0] - ship.bounds_min[0], ship.bounds_max[2] - ship.bounds_min[2]);
  return std::isfinite(size) && size > 0 ? size : kNoShip;
}

// The line of fire of a shell falling at `fall` radians along the horizontal `heading`.
Vec3 falling(const Vec3& heading, float fall) {
  // Expects a horizontal heading. A positive fall points downward: 0.5 rad along a unit heading
  // gives about 0.88 forward and -0.48 in y, and a fall of 0 leaves the heading level.
  return vm::normalise({heading[0] * std::cos(fall), -std::sin(fall), heading[2] * std::cos(fall)});
}

Vec3 detonation_point(const PenetrationOutcome& outcome, std::span<const PlateHit> hits, const Vec3& direction) {
  // The distance is measured from the first plate, not from the clicked point. The list must not
  // be empty, because front() is read unconditionally; both callers check this first.
  return vm::add(hits.front().position, vm::scale(unit_or(direction, 1e-9F), outcome.detonation_distance));
}

void keep_smaller(std::optional<std::size_t>& smallest, std::optional<std::size_t> value) {
  // An empty value changes nothing, and an empty smallest takes the value as it is: none and 4
  // give 4, then 1 gives 1, then none leaves 1.
  if (value) smallest = std::min(smallest.value_or(*value), *value);
}

// The armor hits along the shot line from the one nearest the clicked point on, as plates of the pane.
std::vector<PlateHit> plates_along(const ArmorPane& pane, const Vec3& origin, const Vec3& direction) {
  const std::vector<vp::PickHit> hits = vp::viewport_ray_hits(pane.viewport, vp::WorldRay{origin, direction});
  if (hits.empty()) return {};
  // The line starts kShotLead before the click, so the clicked surface lies at a distance of about
  // 50. With hits at 12, 49.99 and 63, the walk starts at 49.99 and drops the one at 12, which
  // lies in front of the clicked surface. This relies on the hits being in order of distance.
  const auto nearest = std::ranges::min_element(hits, [](const vp::PickHit& a, const vp::PickHit& b) {
    return std::abs(a.distance - kShotLead) < std::abs(b.distance - kShotLead);
  });
  // One small table per hit, so a mesh id never has to fit a narrower number and no whole table is copied.
  std::vector<vp::PlateTable> tables;
  std::vector<vp::RayHit> ray_hits;
  for (auto it = nearest; it != hits.end(); ++it) {
    const auto table =
        std::ranges::find(pane.plate_tables, it->mesh, &std::pair<MeshId, std::vector<PlateInfo>>::first);
    // A hit on a mesh without a plate table, or on a triangle beyond the end of its table, is no
    // plate and is skipped.
    if (table == pane.plate_tables.end() || it->triangle >= table->second.size()) continue;
    const PlateInfo& plate = table->second[it->triangle];
    // The part number equals the index of the table pushed next, which ties each ray hit to its
    // own table. That table has a single entry, hence triangle 0 below.
    const auto part = static_cast<std::uint32_t>(tables.size());
    tables.push_back({part, {{std::string(plate.zone), std::string(plate.material_name), plate.thickness}}});
    ray_hits.push_back({part, 0, it->distance, it->point, it->normal});
  }
  return vp::collect_plate_hits(ray_hits, tables, direction);
}

// Arcs (each ship's arc shell) and detonation markers (every AP shell) of a shot against the comparison.
void simulate_against(ShotTrajectory& shot, std::span<const PenCheckShip> ships, Vec3 heading, Vec3 entry, float size,
                      bool continue_past_ricochet, const ShotPorts& ports) {
  // Cleared before the range check, so a shot that cannot be simulated does not keep arcs and
  // markers from an earlier run.
  shot.arcs.clear();
  shot.stops.clear();
  shot.first_stop.reset();
  const float range = shot.range_km * 1000.0F;
  // Written as a negation so that a NaN range is rejected along with zero and negative ones.
  if (!(range > 0)) return;
  for (std::size_t s = 0; s < ships.size(); ++s) {
    const ShellParams* shell = arc_shell(ships[s]);
    if (shell == nullptr) continue;
    const auto model = memoised_ballistics(*shell);
    if (!model) continue;
    const auto impact = memoised_impact(*model, range);
    if (!impact) continue;
    std::vector<Vec3> points;
    // Without the port the arc is still stored with no points, so its impact and ship index remain
    // available.
    if (ports.trajectory_arc_points) points = ports.trajectory_arc_points(*model, *impact, heading, entry, size);
    shot.arcs.push_back({std::move(points), *impact, s});
  }
  for (std::size_t s = 0; s < ships.size(); ++s) {
    for (const ShellParams& shell : ships[s].shells) {
      if (!is_ap(shell)) continue;
      const auto model = memoised_ballistics(shell);
      if (!model) continue;
      const auto impact = memoised_impact(*model, range);
      if (!impact) continue;
      const PenetrationOutcome outcome = simulate_shell_hits(*model, *impact, shot.plates, continue_past_ricochet);
      // An armed fuse alone is not enough: the marker is placed relative to the first plate, so
      // there has to be one.
      if (outcome.fuse_armed_at && !shot.plates.empty())
        shot.stops.push_back({s, detonation_point(outcome, shot.plates, shot.direction)});
      // Ends up as the lowest plate index at which any of the AP shells ended. If one ends at
      // plate 3 and another at plate 1, it is 1; if none ends, it stays empty.
      keep_smaller(shot.first_stop, shell_end_plate(outcome));
    }
  }
}

// The line of fire traced again from the clicked point along the shot's direction: the plates it crosses, their
// angles to the line and their sum.
void trace_line(const ArmorPane& pane, ShotTrajectory& shot) {
  // Needs impact_point and direction to be set, and must run again whenever the direction changes,
  // since the origin, plates and sum all follow from it.
  shot.origin = vm::sub(shot.impact_point, vm::scale(shot.direction, kShotLead));
  shot.plates = plates_along(pane, shot.origin, shot.direction);
  // Reset first because a recomputed shot still carries its previous sum.
  shot.total_thickness = 0;
  for (const PlateHit& plate : shot.plates) shot.total_thickness += plate.thickness;
}

Vec3 entry_point(const ShotTrajectory& shot) {
  // A line that crosses no known plate still needs an end for its arcs, so the clicked point
  // stands in.
  return shot.plates.empty() ? shot.impact_point : shot.plates.front().position;
}

void fill_results(ArmorPane& pane, ShotTrajectory& shot, std::span<const PenCheckShip> ships, const ShotPorts& ports) {
  if (ports.compute_results)
    ports.compute_results(shot, ships, pane.trajectory_ships_version, pane.continue_past_ricochet);
}

void draw_shot(ArmorPane& pane, ShotTrajectory& shot, const ShotPorts& ports) {
  if (shot.mesh) vp::remove_viewport_mesh(pane.viewport, *shot.mesh);
  // Once the mesh is removed its id must be forgotten. Without the reset, a shot drawn with no
  // draw port would keep the old id, and it would be removed a second time later.
  shot.mesh.reset();
  // Records the camera distance the mesh is built for, the same one that is passed to the port.
  shot.built_at_distance = pane.viewport.camera.distance;
  if (ports.draw_trajectory) {
    shot.mesh =
        ports.draw_trajectory(pane.viewport, shot, armor_viewer_state::trajectory_color(shot.color_slot),
                              pane.viewport.camera.distance, pane.marker_opacity, pane.trajectories_world_space);
  }
}

void remove_splash_meshes(ArmorPane& pane) {
  for (const MeshId id : pane.splash_meshes) vp::remove_viewport_mesh(pane.viewport, id);
  // The ids are dropped together with their meshes, so a second call finds nothing to remove.
  pane.splash_meshes.clear();
}

void upload_splash_mesh(ArmorPane& pane, std::span<const vp::Vertex> vertices, std::span<const std::uint32_t> indices,
                        bool world_space) {
  // Empty geometry adds no mesh and no id.
  if (vertices.empty()) return;
  const MeshId id = vp::add_overlay_mesh(pane.viewport, vertices, indices);
  vp::set_mesh_world_space(pane.viewport, id, world_space);
  pane.splash_meshes.push_back(id);
}

// The volume and, with hits, their mesh, from the pane's splash result.
void upload_splash_result(ArmorPane& pane, const ShotPorts& ports) {
  // The caller must have set splash_result; it is dereferenced without a check.
  const SplashResult& result = *pane.splash_result;
  if (ports.splash_volume_mesh) {
    // Built around the world-space point, so the mesh is marked as world space.
    const vp::LineMesh volume = ports.splash_volume_mesh(result.boxes, result.point, result.size);
    upload_splash_mesh(pane, volume.vertices, volume.indices, true);
  }
  // The armor in the volume lies in the model's axes.
  if (result.hits) upload_splash_mesh(pane, result.hits->vertices, result.hits->indices, false);
}

}  // namespace

std::optional<ShellImpact> shell_impact_at_range(const ShellParams& shell, float range_m) {
  // The result is empty both when the shell yields no model and when that model has no impact at
  // this range.
  const auto model = memoised_ballistics(shell);
  if (!model) return std::nullopt;
  return memoised_impact(*model, range_m);
}

PenetrationOutcome simulate_shell_hits(const ShellBallistics& model, const ShellImpact& impact,
                                       std::span<const PlateHit> hits, bool continue_past_ricochet) {
  // Keeps the order and count of the hits, so the plate indices that come back also index the
  // caller's list.
  std::vector<bl::ArmorPlateHit> plates;
  plates.reserve(hits.size());
  for (const PlateHit& hit : hits) plates.push_back({hit.thickness, hit.angle_degrees, hit.distance_behind_first});
  bl::PenetrationOutcome passage = bl::simulate_penetration(model, impact, plates, continue_past_ricochet);
  PenetrationOutcome outcome;
  // The fuse fires whenever it armed: in a gap, at the plate where the shell stopped, or behind the last.
  if (passage.detonation) {
    // Without a detonation these three fields keep their defaults; callers test fuse_armed_at
    // before using the distance.
    outcome.fuse_armed_at = passage.detonation->arming_plate;
    outcome.detonation_distance = passage.detonation->position;
    outcome.fuse_travel_m = passage.detonation->fuse_reach;
  }
  outcome.stopped_at = passage.stopped_at;
  outcome.detonated_after = passage.last_plate_before_detonation;
  outcome.plates = std::move(passage.plates);
  return outcome;
}

std::optional<std::size_t> shell_end_plate(const PenetrationOutcome& outcome) {
  // Whichever comes first along the line ends the shell: stopped at plate 4 but detonated after
  // plate 2 gives 2. Empty means that neither happened.
  std::optional<std::size_t> end = outcome.stopped_at;
  keep_smaller(end, outcome.detonated_after);
  return end;
}

ShotAtPoint simulate_shot_at_point(const ShellBallistics& model, const ShellImpact& impact,
                                   std::span<const PlateHit> hits, Vec3 direction, bool continue_past_ricochet) {
  ShotAtPoint shot;
  shot.outcome = simulate_shell_hits(model, impact, hits, continue_past_ricochet);
  if (shot.outcome.fuse_armed_at && !hits.empty())
    shot.detonation_point = detonation_point(shot.outcome, hits, direction);
  shot.end_plate = shell_end_plate(shot.outcome);
  return shot;
}

std::vector<Vec3> trajectory_arc_points(const ShellBallistics& model, const ShellImpact& impact, Vec3 direction,
                                        Vec3 end_point, float size) {
  constexpr std::size_t kSamples = 60;
  constexpr float kLowestPeak = 0.02F;  // of the drawn length, so a flat flight still reads as an arc
  const float length = 2.0F * size;
  // This reference into the memo stays good through the loop because nothing below looks up
  // another path.
  const bl::TrajectoryProfile& path = memoised_path(model, impact.launch_angle, kSamples);
  // For a size of 200 the length is 400. An apex ratio of 0.01 is raised to 0.02, giving a height
  // of 8.
  const float height = length * std::max(path.apex_ratio, kLowestPeak);
  std::vector<Vec3> points;
  points.reserve(path.points.size());
  for (const auto& [u, v] : path.points) {
    // u runs along the flight and v lifts the point: u = 1 lies at end_point, u = 0 a full length
    // behind it, and with a length of 400, u = 0.25 lies 300 behind. A horizontal direction keeps
    // the lift from v separate from the travel.
    points.push_back(vm::add(vm::sub(end_point, vm::scale(direction, (1.0F - u) * length)), {0.0F, v * height, 0.0F}));
  }
  return points;
}

void compute_shell_results(ShotTrajectory& shot, std::span<const PenCheckShip> ships, std::uint64_t generation,
                           bool continue_past_ricochet) {
  armor_viewer_state::ArcResults results;
  // Stored with the results so that a reader can tell which state of the comparison they belong
  // to.
  results.comparison_generation = generation;
  results.range_km = shot.range_km;
  const float range = shot.range_km * 1000.0F;
  for (std::size_t s = 0; s < ships.size(); ++s) {
    for (std::size_t i = 0; i < ships[s].shells.size(); ++i) {
      const ShellParams& shell = ships[s].shells[i];
      armor_viewer_state::ShotShellResult result;
      result.ship = s;
      result.shell = i;
      result.ship_name = ships[s].display_name;
      result.params = shell;
      // Each shell gets a row, but only AP shells at a positive range get an impact and an
      // outcome; the others leave both empty.
      if (is_ap(shell) && range > 0) {
        if (const auto model = memoised_ballistics(shell)) {
          result.impact = memoised_impact(*model, range);
          if (result.impact) {
            result.outcome = simulate_shell_hits(*model, *result.impact, shot.plates, continue_past_ricochet);
            keep_smaller(results.first_end, shell_end_plate(*result.outcome));
          }
        }
      }
      results.shells.push_back(std::move(result));
    }
  }
  // Assigned in one piece at the end, replacing the earlier rows and first_end together.
  shot.shell_results = std::move(results);
}

std::vector<SplashBoxHit> reached_boxes(std::span<const SplashBoxHit> boxes, const splash::SplashPointResult& reached) {
  std::vector<SplashBoxHit> out;
  for (const SplashBoxHit& box : boxes) {
    // Boxes are matched by name, and the first box of a name wins. If the list is A, B, A and A
    // was reached, only the first A is returned. The output keeps the order of the list.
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
      // The first splashing shell seeds the maximum with its own caliber; calibers of 150 and 180
      // give 180 / 6 / 1000 = 0.03.
      if (splashes(shell)) largest = std::max(largest.value_or(shell.caliber), shell.caliber);
    }
  }
  if (!largest) return std::nullopt;
  return *largest / 6.0F / 1000.0F;
}

void clear_trajectories(ArmorPane& pane) {
  for (const auto& shot : pane.trajectories) {
    // The meshes go before the list, since the list holds the ids needed to remove them.
    if (shot.mesh) vp::remove_viewport_mesh(pane.viewport, *shot.mesh);
  }
  pane.trajectories.clear();
}

void fire_trajectory_shot(ArmorPane& pane, std::span<const PenCheckShip> ships, const ShotClick& click,
                          const ShotPorts& ports) {
  const auto hit = vp::pick_viewport_hit(pane.viewport, click.pointer, click.rect);
  if (!hit) {
    // A plain click on empty space clears the shots, while a shift click leaves them alone.
    if (!click.shift) clear_trajectories(pane);
    return;
  }
  const auto ray = vp::screen_point_to_ray(pane.viewport.camera, click.pointer, click.rect);
  const Vec3 look = ray ? ray->direction : vm::sub(pane.viewport.camera.target, pane.viewport.camera.eye());
  // Flattened to the horizontal so that only the fall angle sets the steepness. Looking straight
  // down leaves almost no horizontal part, and the floor avoids dividing by zero.
  const Vec3 heading = unit_or({look[0], 0.0F, look[2]}, 1e-6F);
  const float range = pane.trajectory_range_km * 1000.0F;

  // The view ray is kept as the line of fire when no reference shell has an impact at this range.
  Vec3 direction = ray ? ray->direction : Vec3{0, 0, -1};
  if (const ShellParams* reference = reference_shell(ships)) {
    if (const auto impact = shell_impact_at_range(*reference, range))
      direction = falling(heading, impact->impact_angle);
  }

  ShotTrajectory shot;
  shot.impact_point = hit->point;
  shot.direction = direction;
  // Comes after the point and direction are set and before the simulation, which reads the plates.
  trace_line(pane, shot);
  shot.range_km = pane.trajectory_range_km;
  const Vec3 entry = shot.plates.empty() ? hit->point : shot.plates.front().position;
  simulate_against(shot, ships, heading, entry, ship_size(pane), pane.continue_past_ricochet, ports);

  // Clearing must precede the color slot, which is the count of shots still present: a plain click
  // gets slot 0, and a shift click with two shots present gets slot 2. The shot number is not
  // reset by clearing.
  if (!click.shift) clear_trajectories(pane);
  shot.number = pane.next_trajectory_id++;
  shot.color_slot = static_cast<std::uint32_t>(std::min<std::size_t>(pane.trajectories.size(), UINT32_MAX));
  shot.rotation = {pane.viewport.roll, pane.viewport.tilt};
  draw_shot(pane, shot, ports);
  pane.trajectories.push_back(std::move(shot));
  // Runs on the stored element, because the local shot has been moved from.
  if (ports.compute_results)
    ports.compute_results(pane.trajectories.back(), ships, pane.trajectory_ships_version, pane.continue_past_ricochet);
}

void recompute_trajectory(ShotTrajectory& shot, std::span<const PenCheckShip> ships, ArmorPane& pane,
                          const ShotPorts& ports) {
  const float across = std::hypot(shot.direction[0], shot.direction[2]);
  // The heading is recovered from the stored direction, so the shot keeps its bearing even if the
  // camera has moved since. A vertical line has no bearing and falls back to -z.
  const Vec3 heading =
      across > 1e-6F ? Vec3{shot.direction[0] / across, 0.0F, shot.direction[2] / across} : Vec3{0.0F, 0.0F, -1.0F};
  const float range = shot.range_km * 1000.0F;
  // Without a reference impact, the old direction and plates stay, but the simulation below still
  // runs against the new comparison.
  if (const ShellParams* reference = reference_shell(ships); reference != nullptr && range > 0) {
    if (const auto impact = shell_impact_at_range(*reference, range)) {
      // A steeper or flatter fall meets the plates at other angles, and may cross others.
      shot.direction = falling(heading, impact->impact_angle);
      trace_line(pane, shot);
    }
  }
  simulate_against(shot, ships, heading, entry_point(shot), ship_size(pane), pane.continue_past_ricochet, ports);
  draw_shot(pane, shot, ports);
  fill_results(pane, shot, ships, ports);
}

void rebuild_trajectory_meshes(ArmorPane& pane, const ShotPorts& ports) {
  // Only the drawing is renewed; plates, arcs and results are reused as they are.
  for (ShotTrajectory& shot : pane.trajectories) draw_shot(pane, shot, ports);
}

void run_splash_analysis(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotClick& click,
                         const ShotPorts& ports) {
  const auto hit = vp::pick_viewport_hit(pane.viewport, click.pointer, click.rect);
  // Done before the miss is handled, so a click beside the ship removes the meshes as well as the
  // result.
  remove_splash_meshes(pane);
  if (!hit) {
    pane.splash_result.reset();
    return;
  }
  // Without an HE or SAP shell left on the list the cube has no size: only the boxes holding the point.
  const float size = splash_size(ships).value_or(0.0F);
  SplashResult result{hit->point, size, {}, std::nullopt, {}, std::nullopt};
  // The boxes and the armor lie in the model's axes; the picked point is in the world's.
  const Vec3 model_point = vp::rotate_to_model(pane.viewport, hit->point);
  result.model_point = model_point;
  const bool has_boxes = pane.loaded && pane.loaded->splash;
  if (has_boxes) {
    const splash::SplashData& splash = *pane.loaded->splash;
    splash::SplashPointResult reached =
        splash::splash_boxes_at_point(model_point, size, splash, &splash.hit_location_values);
    // Must read the reached hits before the next line moves them out.
    result.boxes = reached_boxes(splash.boxes, reached);
    result.reached = std::move(reached.hits);
    result.containing_box = std::move(reached.containing_box);
  }
  const ShellParams* shell = first_splash_shell(ships);
  // The armor hits are computed only when at least one box was reached and a splashing shell is
  // present.
  if (has_boxes && !result.boxes.empty() && shell != nullptr && ports.splash_volume_hits)
    result.hits = ports.splash_volume_hits(*pane.loaded, result.model_point, result.size, *shell, ifhe);
  // Stored before the upload, which reads the result back from the pane.
  pane.splash_result = std::move(result);
  upload_splash_result(pane, ports);
}

void rebuild_splash_meshes(ArmorPane& pane, std::span<const PenCheckShip> ships, bool ifhe, const ShotPorts& ports) {
  // The point, size and boxes of the stored result are kept; only the armor hits are computed
  // again, for the current shell and ifhe setting.
  remove_splash_meshes(pane);
  if (!pane.splash_result) return;
  SplashResult& result = *pane.splash_result;
  const ShellParams* shell = first_splash_shell(ships);
  if (pane.loaded && pane.loaded->splash && !result.boxes.empty() && shell != nullptr && ports.splash_volume_hits) {
    result.hits = ports.splash_volume_hits(*pane.loaded, result.model_point, result.size, *shell, ifhe);
  } else {
    // Otherwise the armor hits of the earlier shell would be uploaded again.
    result.hits.reset();
  }
  upload_splash_result(pane, ports);
}

}  // namespace quillhaven::armor_common::shots
