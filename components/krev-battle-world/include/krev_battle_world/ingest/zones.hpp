#pragma once
// Capture progress, team scores, missions, weather and buff zones from the battle logic and zone updates.

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

#include <cstdint>
#include <optional>

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

void ingest_zone_team_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                               const IngestContext& context);
inline void ingest_zone_property(ComponentWorld& world, const events::EntityProperty& event, float clock,
                                 const IngestContext& context) {
  ingest_zone_team_property(world, event, clock, context);
}
void ingest_nested_zone_update(ComponentWorld& world, const events::NestedProperty& event, float clock,
                               const IngestContext& context);
inline void ingest_zone_nested_property(ComponentWorld& world, const events::NestedProperty& event, float clock,
                                        const IngestContext& context) {
  ingest_nested_zone_update(world, event, clock, context);
}

// The battle logic's "state" at its creation: team scores, mission settings and the weather zones it lists.
void ingest_battle_logic_state(ComponentWorld& world, const krev_replays::PropertyMap& properties);

// A weather zone of the battle logic's "localWeather"; none for a value that is not a non-empty dictionary
// or that has no position.
std::optional<WeatherZoneData> weather_zone_from_value(const dovuzeruro::rpc::ArgValue& value);
// An Array of at least two elements gives (first, 0, second), non-Float32 elements 0; a Vector2 (a, b) gives
// (a, 0, b); anything else is no position.
std::optional<Vector3> position_from_value(const dovuzeruro::rpc::ArgValue& value);
// The team of the first player (in BattlePlayers' order) whose ship is `ship`.
std::optional<std::int64_t> team_of_ship(const ComponentWorld& world, EntityId ship);

}  // namespace krev_battle_world
