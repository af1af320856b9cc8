#include "krev_battle_world/ingest/positions.hpp"

#include <cstdint>
#include <optional>

#include "krev_battle_world/ingest/index.hpp"

namespace krev_battle_world {

namespace {

// The live entity of a game id, without spawning one.
std::optional<Entity> existing_entity(const ComponentWorld& world, EntityId id) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(id);
  if (it == index.end() || !world.is_alive(it->second)) return std::nullopt;
  return it->second;
}

void place(ComponentWorld& world, EntityId id, Vector3 position, Vector3 rotation, float clock) {
  const Entity entity = entity_for_game_id(world, id);
  if (Transform3d* transform = world.get_mut<Transform3d>(entity)) {  // in place: the most frequent update
    *transform = Transform3d{position, rotation, clock};
    return;
  }
  world.insert(entity, Transform3d{position, rotation, clock});
}

}  // namespace

void ingest_position(ComponentWorld& world, const events::Position& event, float clock,
                     const IngestContext& /*context*/) {
  place(world, event.entity_id, event.position, event.rotation, clock);
}

void ingest_player_orientation(ComponentWorld& world, const events::PlayerOrientation& event, float clock,
                               const IngestContext& /*context*/) {
  // An orientation relative to a parent places nothing: the parent's own positions do.
  if (event.parent_id.value() != 0) return;
  place(world, event.entity_id, event.position, event.rotation, clock);
}

void ingest_minimap_vision(ComponentWorld& world, events::MinimapVisionInfo&& event, float clock,
                           const IngestContext& context) {
  for (const auto& record : event.vehicles) {
    // One look-up per record: a ship spawned here has no state, exactly like one that is not known yet.
    const Entity entity = entity_for_game_id(world, record.vehicle_id);
    const VehicleState* ship = world.get<VehicleState>(entity);

    if (context.perspective_filter && ship != nullptr) {
      // The team id is a signed byte; widened, its bits are compared with the filter's.
      const auto team = static_cast<std::uint64_t>(static_cast<std::int64_t>(ship->props.team_id));
      if (team != *context.perspective_filter) continue;
    }

    // Written in place: this runs for every ship several times a second.
    MinimapPlacement* placement = world.get_mut<MinimapPlacement>(entity);
    const bool fresh = placement == nullptr;
    if (fresh) {
      world.insert(entity, MinimapPlacement{});
      placement = world.get_mut<MinimapPlacement>(entity);
      if (placement == nullptr) continue;
    }
    const bool out_of_sight = record.no_position || record.lost;
    if (fresh || !out_of_sight) {  // out of sight, a ship keeps its last known place
      placement->x = record.x;
      placement->y = record.y;
      placement->heading = record.heading;
    }
    placement->clock = clock;
    placement->seen = !out_of_sight;
    placement->visibility_flags = ship != nullptr ? ship->props.visibility_flags : std::nullopt;
    placement->is_invisible = ship != nullptr && ship->props.is_invisible;
  }
}

void ingest_zone_position(ComponentWorld& world, const events::EntityPositionUpdate& event, float /*clock*/,
                          const IngestContext& /*context*/) {
  const auto entity = existing_entity(world, event.entity_id);
  if (!entity) return;
  if (world.has<SmokeScreen>(*entity)) {
    if (auto* smoke = world.get_mut<SmokeScreenState>(*entity)) smoke->position = event.position;
  } else if (world.has<WeatherZone>(*entity)) {
    if (auto* weather = world.get_mut<WeatherZoneData>(*entity)) weather->position = event.position;
  }
}

}  // namespace krev_battle_world
