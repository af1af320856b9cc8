#include "krev_battle_world/ingest/projectiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "krev_battle_world/log.hpp"

namespace krev_battle_world {

namespace {

// Salvos expire at the first shot-kill event this long after they arrived (seconds of game time).
constexpr float kSalvoLifetime = 30.0F;
// A torpedo correction with this yaw (2π, within kSameHeading) keeps the heading.
constexpr float kKeepHeadingYaw = 6.2831855F;
constexpr float kSameHeading = 0.01F;
// Victims are chosen by horizontal distance in these scaled units.
constexpr float kVictimDistanceScale = 30.0F;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const ProjectileTorpedo* torpedo_of(const ComponentWorld& world, Entity entity) {
  const ProjectileState* state = world.get<ProjectileState>(entity);
  return state == nullptr ? nullptr : std::get_if<ProjectileTorpedo>(&state->value);
}

const ProjectileArtillerySalvo* salvo_of(const ComponentWorld& world, Entity entity) {
  const ProjectileState* state = world.get<ProjectileState>(entity);
  return state == nullptr ? nullptr : std::get_if<ProjectileArtillerySalvo>(&state->value);
}

// The position of the first live torpedo in flight with this owner and shot id.
std::optional<std::size_t> find_torpedo(const ComponentWorld& world, std::uint32_t owner_id, std::uint32_t shot_id) {
  const auto& torpedoes = world.res<TorpedoesInFlight>();
  for (std::size_t i = 0; i < torpedoes.size(); ++i) {
    const ProjectileTorpedo* t = torpedo_of(world, torpedoes[i]);
    if (t != nullptr && t->torpedo.owner_id == owner_id && t->torpedo.shot_id == shot_id) return i;
  }
  return std::nullopt;
}

// The new direction of a corrected torpedo, or none when it stays. A stored direction without a finite,
// non-zero horizontal speed has no heading to keep or speed to scale, and a correction that would give a
// non-finite direction is not taken: either would put the torpedo at NaN or infinite positions.
std::optional<Vector3> corrected_direction(const Vector3& dir, float yaw, float speed_factor) {
  const float h = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  if (!std::isfinite(h) || h == 0.0F) return std::nullopt;
  const float s = speed_factor * h;
  Vector3 out;
  if (std::fabs(yaw - kKeepHeadingYaw) > kSameHeading) {
    out = Vector3{std::sin(yaw) * s, 0.0F, std::cos(yaw) * s};
  } else if (std::fabs(speed_factor - 1.0F) > 1e-6F) {
    const float scale = s / h;
    out = Vector3{dir.x * scale, dir.y * scale, dir.z * scale};
  } else {
    return std::nullopt;
  }
  if (!finite(out)) return std::nullopt;
  return out;
}

// The vehicle of the first player recorded as the recording player.
std::optional<EntityId> recording_vehicle(const ComponentWorld& world) {
  for (const auto& [vehicle, player] : world.res<BattlePlayers>()) {
    if (player != nullptr && player->relation() == 0) return vehicle;
  }
  return std::nullopt;
}

std::optional<SalvoMatch> match_salvo(const ComponentWorld& world, const krev_replays::analyzer::ShotKill& kill) {
  for (const Entity entity : world.res<ShellsInFlight>()) {
    const ProjectileArtillerySalvo* s = salvo_of(world, entity);
    if (s == nullptr || s->salvo.owner_id != kill.owner_id) continue;
    const auto& shots = s->salvo.shots;
    if (std::ranges::none_of(shots, [&](const auto& shot) { return shot.shot_id == kill.shot_id; })) continue;
    return SalvoMatch{s->salvo.params_id, s->salvo.owner_id, s->salvo.salvo_id, s->spawn_clock, shots};
  }
  return std::nullopt;
}

// The game entity nearest to where the projectile ended, on the map plane. An entity whose distance is NaN
// (a corrupt position) is never the nearest, so it cannot shadow every later candidate.
std::optional<EntityId> nearest_entity(const ComponentWorld& world, const Vector3& at) {
  std::optional<EntityId> best;
  float best_distance = 0;
  for (const auto& [entity, id, transform] : ecs::query<ecs::Of<GameId, Transform3d>>(world).iter(world)) {
    const float dx = kVictimDistanceScale * (transform.position.x - at.x);
    const float dz = kVictimDistanceScale * (transform.position.z - at.z);
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (std::isnan(distance)) continue;
    if (!best || distance < best_distance) {
      best = id.id;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<VictimPose> victim_pose(const ComponentWorld& world, EntityId victim) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(victim);
  if (it == index.end()) return std::nullopt;
  const Transform3d* transform = world.get<Transform3d>(it->second);
  if (transform == nullptr) return std::nullopt;
  float yaw = transform->rotation.x;
  if (const MinimapPlacement* placement = world.get<MinimapPlacement>(it->second)) {
    // Minimap headings are degrees clockwise from north; world yaws are radians from the x axis.
    yaw = placement->heading * -0.017453292F + 1.5707964F;
  }
  return VictimPose{transform->position, yaw, Vector2{transform->rotation.y, transform->rotation.z}};
}

// Drops the salvos that arrived kSalvoLifetime or more before `clock`, and entries that no longer exist.
void expire_salvos(ComponentWorld& world, float clock) {
  const float oldest = clock - kSalvoLifetime;
  ShellsInFlight kept;
  std::vector<Entity> expired;
  for (const Entity entity : world.res<ShellsInFlight>()) {
    const ProjectileArtillerySalvo* s = salvo_of(world, entity);
    if (s != nullptr && s->spawn_clock > oldest) {
      kept.push_back(entity);
    } else if (world.is_alive(entity)) {
      expired.push_back(entity);
    }
  }
  if (kept.size() == world.res<ShellsInFlight>().size()) return;
  world.res_mut<ShellsInFlight>() = std::move(kept);
  for (const Entity entity : expired) world.despawn(entity);
}

}  // namespace

void ingest_artillery_shots(ComponentWorld& world, events::ArtilleryShots&& event, float clock,
                            const IngestContext& context) {
  if (event.salvos.empty()) return;
  if (context.options.record_salvos) {
    auto& log = world.res_mut<SalvoLog>();
    for (const auto& salvo : event.salvos) {
      const auto& shots = salvo.shots;
      log.push_back(SalvoRecord{
          shots.empty() ? std::nullopt : std::optional<std::uint32_t>(shots.front().shot_id), salvo.params_id, clock,
          salvo.owner_id, salvo.salvo_id,
          static_cast<std::uint32_t>(std::min<std::size_t>(shots.size(), std::numeric_limits<std::uint32_t>::max()))});
    }
  }
  if (context.options.skip_flight_state) return;
  auto& shells = world.res_mut<ShellsInFlight>();
  for (auto& salvo : event.salvos) {
    shells.push_back(
        world.spawn(Projectile{}, ProjectileState{ProjectileArtillerySalvo{clock, event.avatar_id, std::move(salvo)}}));
  }
}

void ingest_torpedoes(ComponentWorld& world, events::Torpedoes&& event, float clock, const IngestContext&) {
  if (event.torpedoes.empty()) return;
  auto& torpedoes = world.res_mut<TorpedoesInFlight>();
  for (auto& torpedo : event.torpedoes) {
    torpedoes.push_back(world.spawn(
        Projectile{}, ProjectileState{ProjectileTorpedo{clock, clock, event.avatar_id, std::move(torpedo)}}));
  }
}

void ingest_torpedo_direction(ComponentWorld& world, const events::TorpedoDirection& event, float clock,
                              const IngestContext&) {
  const auto found = find_torpedo(world, event.owner_id, event.shot_id);
  if (!found) return;
  ProjectileState* state = world.get_mut<ProjectileState>(world.res<TorpedoesInFlight>()[*found]);
  auto& torpedo = std::get<ProjectileTorpedo>(state->value);
  torpedo.torpedo.pos = event.position;
  if (const auto dir = corrected_direction(torpedo.torpedo.dir, event.yaw, event.speed_factor)) {
    torpedo.torpedo.dir = *dir;
  }
  torpedo.torpedo.maneuver.reset();
  torpedo.update_clock = clock;
}

void ingest_shot_kills(ComponentWorld& world, events::ShotKills&& event, float clock, const IngestContext& context) {
  const auto self_id = recording_vehicle(world);
  if (!self_id) {
    log::logger(log::Target::Projectiles)
        .warn("ShotKills received but self-player not yet known (avatar={})",
              krev_replays::analyzer::debug_string(event.avatar_id));
    return;
  }
  for (auto& kill : event.kills) {
    if (const auto torpedo = find_torpedo(world, kill.owner_id, kill.shot_id)) {
      auto& torpedoes = world.res_mut<TorpedoesInFlight>();
      const Entity entity = torpedoes[*torpedo];
      torpedoes[*torpedo] = torpedoes.back();
      torpedoes.pop_back();
      world.despawn(entity);
    }
    if (context.options.skip_flight_state) continue;

    auto salvo = match_salvo(world, kill);
    const EntityId victim = nearest_entity(world, kill.pos).value_or(*self_id);
    auto pose = victim_pose(world, victim);
    ShotKillRecord record{std::move(kill), std::move(salvo), std::move(pose), clock, victim};
    if (context.options.record_shot_kills) world.res_mut<ShotKillLog>().push_back(record);
    world.res_mut<PacketShotKills>().push_back(std::move(record));
  }
  expire_salvos(world, clock);
}

}  // namespace krev_battle_world
