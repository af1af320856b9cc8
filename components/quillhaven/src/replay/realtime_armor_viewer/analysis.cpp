/*
 * Reconstructs recorded shell hits on a ship model and draws them as trajectories. A hit is
 * carried from world coordinates into the model's axes, a ray is cast through the armor there, and
 * an armor-piercing shell is simulated along the plates and compared with the recorded outcome.
 * Salvos are worked through shell by shell, leaving out those that already have a trajectory. The
 * trajectory's number is stored with the shell and links it to its overlay in the pane, so that a
 * restyle can find the salvo an overlay belongs to.
 */
#include "quillhaven/replay/realtime_armor_viewer/analysis.hpp"

#include "krev_replay_insights/fire_chance/sections.hpp"
#include "quillhaven/replay/realtime_armor_viewer/overlay_style.hpp"
#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"
#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven/viewport_3d/vector_math.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quillhaven::replay::realtime_armor_viewer {

namespace {

namespace bl = dovuzeruro::ballistics;
namespace vp = viewport_3d;
namespace vm = viewport_3d::vector_math;
namespace va = quillhaven_viewmodel::armor;
using armor_common::armor_viewer_state::ArmorPane;
using armor_common::armor_viewer_state::PlateHit;
using armor_common::armor_viewer_state::PlateInfo;

// Turns distances in world units into metres for the ballistics, which work with the range in
// metres.
constexpr float kWorldUnitMetres = 30.0F;
constexpr float kRayLead = 100.0F;  // the ray starts this far in front of the impact point
constexpr float kShortest = 0.001F;
constexpr float kNoModelScale = 10.0F;

Vec3 rotate(const Mat3& m, const Vec3& v) {
  Vec3 out{};
  // The matrix is stored by columns: the element in row r and column c is m[3 * c + r].
  for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[3 + r] * v[1] + m[6 + r] * v[2];
  return out;
}

// A turn of -90 degrees about +Y, exact: (x, y, z) -> (-z, y, x).
Vec3 quarter_turn(const Vec3& v) { return {-v[2], v[1], v[0]}; }

// A world vector in the model's axes (no centre): rotated, turned, z inverted.
Vec3 vector_in_model(const Mat3& rotation, const Vec3& world) {
  // The order of the steps matters. With no rotation, (1, 2, 3) is turned to (-3, 2, 1), and
  // inverting z gives (-3, 2, -1). Points and directions both go through here, which keeps the
  // impact point and the ray in the same axes.
  const Vec3 turned = quarter_turn(rotate(rotation, world));
  return {turned[0], turned[1], -turned[2]};
}

Vec3 centre_of(const std::optional<ModelBounds>& box) {
  if (!box) return {0, 0, 0};
  return {(box->min[0] + box->max[0]) / 2, (box->min[1] + box->max[1]) / 2, (box->min[2] + box->max[2]) / 2};
}

float arc_scale(const std::optional<ModelBounds>& box) {
  if (!box) return kNoModelScale;
  // The longer horizontal side of the ship sets the size of the drawn arc: a box 200 long and 30
  // wide gives 200. Height does not count.
  return std::max(box->max[0] - box->min[0], box->max[2] - box->min[2]);
}

Mat3 pose_rotation(const window::TargetPose& pose) {
  return krev_replay_insights::fire_chance::rotation_from_angles(pose.yaw, pose.pitch, pose.roll);
}

va::ShellOutcome server_outcome(const HitOutcome& outcome) {
  using K = HitOutcome::Kind;
  using S = va::ShellOutcome::Kind;
  switch (outcome.kind) {
    case K::Penetration: return {S::Penetration, {}};
    case K::Citadel: return {S::Citadel, {}};
    case K::Ricochet: return {S::Ricochet, {}};
    case K::Shatter: return {S::Shatter, {}};
    case K::Overpenetration: return {S::Overpenetration, {}};
    case K::Underwater: return {S::Underwater, {}};
    case K::Other: break;
  }
  // Only an outcome of the kind Other gets here, and it keeps its recorded value.
  return {S::Unrecognized, outcome.other};
}

va::ShotSimulation as_simulation(const armor_common::shots::ShotAtPoint& shot) {
  return {shot.outcome.fuse_armed_at.has_value(), shot.outcome.detonated_after, shot.outcome.stopped_at,
          shot.outcome.plates};
}

// The shell stays inside: stopped at a plate, or detonated before passing the last one.
bool stays_inside(const armor_common::shots::ShotAtPoint& shot, std::size_t plates) {
  if (shot.outcome.stopped_at) return true;
  // `detonated_after` is the index of a plate. With 5 plates, a detonation after plate 3 is inside
  // (4 < 5), while one after plate 4 has passed them all and counts as outside.
  return shot.outcome.detonated_after && *shot.outcome.detonated_after + 1 < plates;
}

// Null when the hit has no salvo or its shot is not listed there. The pointer leads into the hit's
// salvo, so it must not be kept longer than that.
const window::SalvoShot* shot_of(const window::ArmorEvent& hit) {
  if (!hit.salvo) return nullptr;
  const auto found = std::ranges::find(hit.salvo->shots, hit.shot_id, &window::SalvoShot::shot_id);
  return found == hit.salvo->shots.end() ? nullptr : &*found;
}

void draw_overlay(RealtimeArmorViewer& viewer, ShotTrajectory& overlay, std::optional<SalvoKey> key) {
  ArmorPane& pane = viewer.pane;
  // The old mesh goes first, so redrawing an overlay never leaves two in the viewport. When no
  // drawing port is set, the overlay simply stays without a mesh.
  if (overlay.mesh) vp::remove_viewport_mesh(pane.viewport, *overlay.mesh);
  overlay.mesh.reset();
  overlay.built_at_distance = pane.viewport.camera.distance;
  if (!viewer.shot_ports.draw_trajectory) return;
  // Colour slots repeat after 8, the number of colours used here.
  const auto base = armor_common::armor_viewer_state::trajectory_palette[overlay.color_slot % 8];
  // The paths lie in the model's axes, so they turn with the model to the ship's attitude at the hit.
  overlay.mesh = viewer.shot_ports.draw_trajectory(pane.viewport, overlay,
                                                   trajectory_style(viewer.selection, key, overlay.number, base),
                                                   pane.viewport.camera.distance, pane.marker_opacity, false);
}

}  // namespace

std::optional<ModelBounds> model_bounds(const ArmorPane& pane) {
  if (!pane.loaded) return std::nullopt;
  const auto& ship = *pane.loaded;
  for (int i = 0; i < 3; ++i) {
    // Written as a negated comparison so that a NaN is rejected along with an inverted box.
    // Callers then work without bounds, around a centre of 0.
    if (!(ship.bounds_min[i] <= ship.bounds_max[i]) || !std::isfinite(ship.bounds_min[i]) ||
        !std::isfinite(ship.bounds_max[i]))
      return std::nullopt;
  }
  return ModelBounds{ship.bounds_min, ship.bounds_max};
}

Vec3 hit_point_in_model(Vec3 world_point, Vec3 ship_position, const Mat3& rotation, Vec3 centre,
                        const std::optional<ModelBounds>& bounds) {
  const Vec3 local = vector_in_model(rotation, vm::sub(world_point, ship_position));
  Vec3 point{centre[0] + local[0], centre[1] + local[1], centre[2] + local[2]};
  if (bounds) {
    // Only x and z are held inside the box, and the height stays as it was computed. With x from
    // -100 to 100, a point at 104 is moved to 100.
    point[0] = std::clamp(point[0], bounds->min[0], bounds->max[0]);
    point[2] = std::clamp(point[2], bounds->min[2], bounds->max[2]);
  }
  return point;
}

std::vector<PlateHit> cast_armor_ray(const ArmorPane& pane, Vec3 origin, Vec3 direction) {
  std::vector<vp::PickCandidate> meshes;
  meshes.reserve(pane.plate_tables.size());
  for (const auto& [id, plates] : pane.plate_tables) {
    const auto mesh = pane.viewport.pick_meshes.find(id);
    // A plate table without a pick mesh cannot be hit and is left out.
    if (mesh != pane.viewport.pick_meshes.end()) meshes.push_back({&mesh->second, id, true});
  }
  const std::vector<vp::PickHit> hits = vp::pick_ray_hits(origin, direction, meshes);
  // One small table per hit, so that no whole plate table is copied and a mesh id never has to fit a part id.
  std::vector<vp::PlateTable> tables;
  std::vector<vp::RayHit> ray_hits;
  tables.reserve(hits.size());
  ray_hits.reserve(hits.size());
  for (const vp::PickHit& hit : hits) {
    const auto table =
        std::ranges::find(pane.plate_tables, hit.mesh, &std::pair<vp::MeshId, std::vector<PlateInfo>>::first);
    // The triangle number is the row in the mesh's plate table, so a triangle beyond the table has
    // no plate and is dropped.
    if (table == pane.plate_tables.end() || hit.triangle >= table->second.size()) continue;
    const PlateInfo& plate = table->second[hit.triangle];
    // Part numbers are given in order of the accepted hits. Each small table has a single row,
    // which is why the triangle passed on is 0.
    const auto part = static_cast<std::uint32_t>(tables.size());
    tables.push_back({part, {{std::string(plate.zone), std::string(plate.material_name), plate.thickness}}});
    ray_hits.push_back({part, 0, hit.distance, hit.point, hit.normal});
  }
  return vp::collect_plate_hits(ray_hits, tables, direction);
}

std::optional<AnalyzedHit> analyze_hit(RealtimeArmorViewer& viewer, const window::ArmorEvent& hit,
                                       const std::optional<window::ArmorEvent>& exit_event,
                                       const dovuzeruro::ballistics::ShellParams& shell, const HitOutcome& outcome) {
  // Each early return below comes before the viewer is changed, so a hit that cannot be analysed
  // leaves no overlay and uses up no number.
  if (!hit.target_pose) return std::nullopt;
  const window::SalvoShot* shot = shot_of(hit);
  if (shot == nullptr) return std::nullopt;
  const window::TargetPose& pose = *hit.target_pose;
  const Mat3 rotation = pose_rotation(pose);
  const auto model = bl::shell_ballistics(shell);
  if (!model) return std::nullopt;
  // Horizontal distance only. A shot fired 500 units away gives 15000 m, shown later as 15 km.
  const float range_m =
      std::hypot(shot->origin[0] - hit.position[0], shot->origin[2] - hit.position[2]) * kWorldUnitMetres;
  if (!std::isfinite(range_m)) return std::nullopt;  // positions from the replay
  // May be empty. The hit then still gets a trajectory, but with a level direction, no arc and no
  // simulation.
  const std::optional<bl::ImpactResult> impact = armor_common::shots::shell_impact_at_range(shell, range_m);

  ArmorPane& pane = viewer.pane;
  const std::optional<ModelBounds> box = model_bounds(pane);
  const Vec3 centre = centre_of(box);
  const Vec3 impact_point = hit_point_in_model(hit.position, pose.position, rotation, centre, box);

  const Vec3 travel = vector_in_model(rotation, vm::sub(hit.position, shot->origin));
  const float across = std::hypot(travel[0], travel[2]);
  if (!(across >= kShortest)) return std::nullopt;  // also a NaN
  const Vec3 heading{travel[0] / across, 0.0F, travel[2] / across};
  Vec3 direction = heading;
  if (impact) {
    const float fall = impact->impact_angle;
    // The heading has length 1 and is tilted down by the impact angle. At 0.2 rad the level part
    // shrinks to about 0.98 and y becomes about -0.20.
    direction = vm::normalise({heading[0] * std::cos(fall), -std::sin(fall), heading[2] * std::cos(fall)});
  }

  // Going back along the path lets the ray also meet plates that lie before the impact point.
  const Vec3 origin = vm::sub(impact_point, vm::scale(direction, kRayLead));
  std::vector<PlateHit> plates = cast_armor_ray(pane, origin, direction);
  if (plates.empty()) return std::nullopt;

  ShotTrajectory overlay;
  std::optional<ShellAnalysis> analysis;
  // Only armor-piercing shells are simulated. Others get an overlay, while their analysis stays
  // empty.
  if (shell.ammo_type.kind == bl::AmmoType::Kind::AP && impact) {
    armor_common::shots::ShotAtPoint sim =
        armor_common::shots::simulate_shot_at_point(*model, *impact, plates, direction, pane.continue_past_ricochet);
    if (sim.detonation_point) overlay.stops.push_back({0, *sim.detonation_point});
    overlay.first_stop = sim.end_plate;
    std::vector<std::string> zones;
    zones.reserve(plates.size());
    for (const PlateHit& plate : plates) zones.push_back(plate.zone);
    const auto verdict = va::compare_with_server(as_simulation(sim), zones, plates.front().angle_degrees,
                                                 plates.front().thickness, server_outcome(outcome), *model);
    // Without a verdict the analysis stays empty, but the overlay is still added.
    if (verdict) {
      ExitCheck exit = NoExitEvent{};
      // An exit is checked only for a recorded overpenetration that came with an exit event. The
      // terminal position is preferred to the event's own position.
      if (outcome.kind == HitOutcome::Kind::Overpenetration && exit_event) {
        const Vec3 exit_world = exit_event->terminal ? exit_event->terminal->position : exit_event->position;
        const Vec3 exit_point = hit_point_in_model(exit_world, pose.position, rotation, centre, box);
        if (stays_inside(sim, plates.size())) {
          exit = SimHasNoExit{};
        } else {
          // The distance, in model units, between the recorded exit and the last plate on the
          // simulated path.
          exit = ExitDivergence{vm::length(vm::sub(exit_point, plates.back().position)), exit_point};
        }
      }
      analysis = ShellAnalysis{std::move(sim), outcome, *verdict, exit};
    }
  }

  if (impact) {
    overlay.arcs.push_back(
        {armor_common::shots::trajectory_arc_points(*model, *impact, heading, plates.front().position, arc_scale(box)),
         *impact, 0});
  }
  // Taken only now that the overlay is certain to be added. Shells and selections refer to the
  // overlay by this number.
  overlay.number = pane.next_trajectory_id++;
  overlay.color_slot = trajectory_color_slot(viewer, hit.attacker);
  overlay.impact_point = impact_point;
  overlay.origin = origin;
  overlay.direction = direction;
  // Has to be summed before the plates are moved into the overlay.
  for (const PlateHit& plate : plates) overlay.total_thickness += plate.thickness;
  overlay.plates = std::move(plates);
  overlay.range_km = range_m / 1000.0F;
  overlay.rotation = {pane.viewport.roll, pane.viewport.tilt};
  // The salvo is present here, because shot_of would otherwise have returned null above.
  draw_overlay(viewer, overlay, SalvoKey{hit.salvo->salvo_id});
  // Read before the overlay is moved into the list.
  const std::uint64_t id = overlay.number;
  pane.trajectories.push_back(std::move(overlay));
  return AnalyzedHit{std::move(analysis), id, range_m};
}

void simulate_salvo(RealtimeArmorViewer& viewer, const SalvoKey& key) {
  const auto at = viewer.salvo_index.find(key);
  // The index may name a salvo that is no longer in the list, so its position is checked as well.
  if (at == viewer.salvo_index.end() || at->second >= viewer.salvos.size() || !viewer.ship_hits) return;
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < viewer.salvos[at->second].shells.size(); ++i) {
    if (!viewer.salvos[at->second].shells[i].trajectory) pending.push_back(i);
  }
  if (pending.empty()) return;
  std::unordered_map<std::uint32_t, const window::ArmorEvent*> records;
  // The wanted shot ids are entered first with no record, and a single pass over the ship's hits
  // then fills them in. If several records share a shot id, the last one stays.
  for (const std::size_t i : pending) records.emplace(viewer.salvos[at->second].shells[i].shot_id, nullptr);
  for (const window::ShipHitRecord& record : viewer.ship_hits->hits) {
    if (const auto wanted = records.find(record.event.shot_id); wanted != records.end()) wanted->second = &record.event;
  }
  for (const std::size_t i : pending) {
    const window::ArmorEvent* record = records[viewer.salvos[at->second].shells[i].shot_id];
    if (record == nullptr || !record->salvo) continue;
    // The group was made from this ammunition's parameters; a cached "no shell" still rules it out.
    ShellParams shell = viewer.salvos[at->second].shell;
    if (const auto cached = viewer.shell_cache.find(record->salvo->ammo); cached != viewer.shell_cache.end()) {
      if (!cached->second) continue;
      shell = *cached->second;
    }
    const HitOutcome outcome = viewer.salvos[at->second].shells[i].outcome;
    // No exit event is passed, so an analysis made here carries no exit comparison.
    std::optional<AnalyzedHit> analysed = analyze_hit(viewer, *record, std::nullopt, shell, outcome);
    if (!analysed) continue;
    // Looked up again after the call, because analyze_hit is given the whole viewer and may change
    // it. A shell that could not be analysed keeps no trajectory and is tried again next time.
    SalvoShell& target = viewer.salvos[at->second].shells[i];
    target.trajectory = analysed->trajectory;
    target.analysis = std::move(analysed->analysis);
  }
}

std::uint32_t trajectory_color_slot(const RealtimeArmorViewer& viewer, EntityId attacker) {
  const auto found = std::ranges::find(viewer.attackers, attacker, &BridgePlayer::entity_id);
  if (found == viewer.attackers.end()) return 0;
  // The position in the attacker list gives the slot, so the tenth attacker (index 9) gets slot 1.
  // An unknown attacker shares slot 0 with the first.
  return static_cast<std::uint32_t>(static_cast<std::size_t>(found - viewer.attackers.begin()) % 8);
}

TrajectoryColor trajectory_style(const SalvoSelection& selection, std::optional<SalvoKey> key, std::uint64_t trajectory,
                                 const std::array<float, 4>& base) {
  const auto brighter = [&](float factor, float width) {
    TrajectoryColor c{base, width};
    // Only the colour is scaled, not the alpha, and each part is capped at 1: 0.9 * 1.3 = 1.17
    // becomes 1.
    for (int i = 0; i < 3; ++i) c.rgba[i] = std::min(base[i] * factor, 1.0F);
    return c;
  };
  const auto faded = [&](float alpha, float width) {
    TrajectoryColor c{base, width};
    c.rgba[3] = alpha;
    return c;
  };
  if (const auto* salvo = std::get_if<SelectedSalvo>(&selection)) {
    // An overlay without a key never equals the selected one, so it is faded like those of other
    // salvos.
    return key == salvo->key ? brighter(1.3F, 1.5F) : faded(0.2F, 0.6F);
  }
  if (const auto* shell = std::get_if<SelectedShell>(&selection)) {
    // Three levels: the selected shell is brightened, the others of its salvo are half faded, and
    // the rest are almost transparent. The shell's own number has to be tested first, since it
    // shares the key of its salvo.
    if (trajectory == shell->hit_id) return brighter(1.5F, 2.0F);
    return key == shell->key ? faded(0.5F, 1.0F) : faded(0.15F, 0.5F);
  }
  return {base, 1.0F};
}

// The pointer leads into the pane's list and goes stale when trajectories are added or removed.
const ShotTrajectory* find_overlay(const RealtimeArmorViewer& viewer, std::uint64_t trajectory) {
  const auto found = std::ranges::find(viewer.pane.trajectories, trajectory, &ShotTrajectory::number);
  return found == viewer.pane.trajectories.end() ? nullptr : &*found;
}

void restyle_trajectories(RealtimeArmorViewer& viewer) {
  std::unordered_map<std::uint64_t, SalvoKey> keys;
  for (const SalvoGroup& group : viewer.salvos) {
    for (const SalvoShell& shell : group.shells) {
      // Overlays do not store their salvo, so it is worked out from the shells that refer to them.
      // One that no shell refers to is drawn without a key.
      if (shell.trajectory) keys.emplace(*shell.trajectory, group.key);
    }
  }
  for (ShotTrajectory& overlay : viewer.pane.trajectories) {
    const auto key = keys.find(overlay.number);
    draw_overlay(viewer, overlay, key == keys.end() ? std::nullopt : std::optional<SalvoKey>(key->second));
  }
}

}  // namespace quillhaven::replay::realtime_armor_viewer
