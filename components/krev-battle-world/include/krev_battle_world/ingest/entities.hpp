#pragma once
// Entities, ships and their captains, players and divisions, smoke screens, buildings, capture points and interactive
// zones.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "krev_battle_world/ingest/context.hpp"
#include "krev_battle_world/resources.hpp"
#include "krev_replays/analyzer/decoded.hpp"

namespace krev_battle_world {

namespace events = krev_replays::analyzer::events;

// Hands the creation to the step of the entity's type; ships are built here and open their presence.
void ingest_entity_create(ComponentWorld& world, events::EntityCreate&& event, float clock,
                          const IngestContext& context);

// The creation steps of the other entity types, called by ingest_entity_create only. Each builds its
// components from the event alone, replacing earlier ones, and leaves presence alone.
void ingest_building_create(ComponentWorld& world, const events::EntityCreate& event, float clock,
                            const IngestContext& context);
void ingest_smoke_screen_create(ComponentWorld& world, const events::EntityCreate& event, float clock,
                                const IngestContext& context);
// The battle logic, whose state lists the scenario's control points (capture_points.cpp).
void spawn_battle_logic(ComponentWorld& world, const events::EntityCreate& event, float clock,
                        const IngestContext& context);
// An interactive zone: a weather zone, a capture point or else a buff zone (capture_points.cpp).
void spawn_interactive_zone(ComponentWorld& world, const events::EntityCreate& event, float clock,
                            const IngestContext& context);
// One element of the battle logic's "controlPoints"; none when it is not a dictionary.
std::optional<CapturePointData> capture_point_from_state(const dovuzeruro::rpc::ArgValue& value, std::uint64_t index,
                                                         const dovuzeruro::rpc::GameConstants& constants);

inline void create_building_entity(ComponentWorld& world, const events::EntityCreate& event, float clock,
                                   const IngestContext& context) {
  ingest_building_create(world, event, clock, context);
}
inline void create_smoke_screen_entity(ComponentWorld& world, const events::EntityCreate& event, float clock,
                                       const IngestContext& context) {
  ingest_smoke_screen_create(world, event, clock, context);
}
inline void create_battle_logic_entity(ComponentWorld& world, const events::EntityCreate& event, float clock,
                                       const IngestContext& context) {
  spawn_battle_logic(world, event, clock, context);
}
inline void create_interactive_zone_entity(ComponentWorld& world, const events::EntityCreate& event, float clock,
                                           const IngestContext& context) {
  spawn_interactive_zone(world, event, clock, context);
}

// Registers the arena's players (the first list, then the second), makes every ship that does not exist yet
// from its arena data, and reassigns the divisions.
void ingest_arena_players(ComponentWorld& world, events::ArenaStateReceived&& event, float clock,
                          const IngestContext& context);
inline void ingest_arena_state(ComponentWorld& world, events::ArenaStateReceived&& event, float clock,
                               const IngestContext& context) {
  ingest_arena_players(world, std::move(event), clock, context);
}

// A ship's initial properties from its arena data: "maxHealth" (only when above 0), "shipConfig" (only when
// given), "teamId", "isAlive" (1 unless the state says false) and "isBot".
krev_replays::PropertyMap arena_vehicle_properties(const krev_replays::analyzer::PlayerStateData& state,
                                                   const std::optional<std::vector<std::uint8_t>>& ship_config);
inline krev_replays::PropertyMap vehicle_properties_from_player(
    const krev_replays::analyzer::PlayerStateData& state, const std::optional<std::vector<std::uint8_t>>& ship_config) {
  return arena_vehicle_properties(state, ship_config);
}

// Gives every linked ship of a player in a division its Division: per team, 'A' for the lowest division id,
// then on. Ships of players without a division keep what they had.
void assign_divisions(ComponentWorld& world);
inline void update_divisions(ComponentWorld& world) { assign_divisions(world); }

// Registers players who join later, allies or enemies by the recording player's team; touches no entity.
void ingest_new_players(ComponentWorld& world, events::NewPlayerSpawnedInBattle&& event, float clock,
                        const IngestContext& context);

}  // namespace krev_battle_world
