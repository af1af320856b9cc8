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
  world.insert(entity_for_game_id(world, id), Transform3d{position, rotation, clock});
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
    const auto known = existing_entity(world, record.vehicle_id);
    const VehicleState* ship = known ? world.get<VehicleState>(*known) : nullptr;

    if (context.perspective_filter && ship != nullptr) {
      // The team id is a signed byte; widened, its bits are compared with the filter's.
      const auto team = static_cast<std::uint64_t>(static_cast<std::int64_t>(ship->props.team_id));
      if (team != *context.perspective_filter) continue;
    }

    MinimapPlacement placement{std::nullopt, record.x, record.y, record.heading, clock, true, false};
    if (record.no_position || record.lost) {
      // Out of sight: the ship keeps its last known place.
      placement.seen = false;
      if (const MinimapPlacement* last = known ? world.get<MinimapPlacement>(*known) : nullptr) {
        placement.x = last->x;
        placement.y = last->y;
        placement.heading = last->heading;
      }
    }
    if (ship != nullptr) {
      placement.visibility_flags = ship->props.visibility_flags;
      placement.is_invisible = ship->props.is_invisible;
    }
    world.insert(entity_for_game_id(world, record.vehicle_id), placement);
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
