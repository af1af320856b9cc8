/*
 * Turns creation events and arena player lists into entities, players and divisions. A ship's
 * creation and its arena entry can come in either order, so both paths meet through the game
 * entity id: each looks up the registered player and adds a PlayerLink if the ship has none. Arena
 * handling registers a player before it touches the ship and assigns divisions once the lists are
 * done, because divisions are read through those links. Players who spawn later are registered
 * without a ship. context.constants and context.ships are dereferenced unchecked and must be set.
 */
#include "krev_battle_world/ingest/entities.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include <spdlog/spdlog.h>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/game_duration.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/log.hpp"
#include "krev_battle_world/ship_lookup.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "krev_replays/analyzer/vehicle_props.hpp"

namespace krev_battle_world {

namespace {

using dovuzeruro::rpc::ArgValue;
using krev_replays::EntityType;
using krev_replays::PropertyMap;
using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;
using krev_replays::analyzer::PlayerStateData;
using krev_replays::analyzer::ReplayPlayer;
using krev_replays::analyzer::VehicleProps;

spdlog::logger& logger() { return log::logger(log::Target::Entities); }

// The captain of a crew parameter id: none for 0, and none with a warning when the provider does not know it.
SharedParam captain_of(GameParamId crew_id, const IngestContext& context) {
  // Id 0 returns before the provider is dereferenced; any other id needs context.provider to be
  // set.
  if (crew_id.value() == 0) return nullptr;
  SharedParam param = param_by_id(*context.provider, crew_id);
  if (!param) logger().warn("failed to get captain param for id={}", crew_id.value());
  return param;
}

// Returns null for an unregistered id. The returned shared pointer keeps the player alive
// independently of the map.
SharedPlayer player_of(const ComponentWorld& world, EntityId id) {
  const auto& players = world.res<BattlePlayers>();
  const auto it = players.find(id);
  return it == players.end() ? nullptr : it->second;
}

// A property read strictly by kind: any other kind counts as not given.
template <class T>
std::optional<T> property_of(const PropertyMap& properties, std::string_view name) {
  const auto it = properties.find(name);
  if (it == properties.end()) return std::nullopt;
  // There is no conversion between kinds: a radius held as an integer gives nullopt when asked for
  // as float, and the caller's default applies.
  const T* value = it->second.get_if<T>();
  return value == nullptr ? std::nullopt : std::optional<T>(*value);
}

void create_vehicle(ComponentWorld& world, const events::EntityCreate& event, float clock,
                    const IngestContext& context) {
  VehicleProps props = VehicleProps::from_properties(event.properties, context.version, *context.constants);
  SharedParam captain = captain_of(props.crew_params_id, context);
  SharedPlayer player = player_of(world, event.entity_id);
  const Entity entity = entity_for_game_id(world, event.entity_id);
  // The previous state has to be read before the insert below replaces it. The flags are copied
  // out as a value, so the pointer is not needed afterwards. A ship without a state counts as
  // having no flags set.
  const VehicleState* old_state = world.get<VehicleState>(entity);
  const auto old_flags =
      static_cast<std::uint16_t>(old_state == nullptr ? 0 : old_state->props.burning_flags & kFireSectionBits);
  const auto new_flags = static_cast<std::uint16_t>(props.burning_flags & kFireSectionBits);
  // What counts is that the property is present, even with value 0. The resource is set to true
  // here and not reset.
  if (event.properties.contains("burningFlags")) world.res_mut<BurningFlagsSeen>().value = true;
  if (world.is_alive(entity)) {
    world.insert(entity, Vehicle{});
    world.insert(entity, VehicleState{std::move(props)});
    world.insert(entity, Captain{std::move(captain)});
    // An existing link is kept, so creating the ship again does not replace the player it already
    // has.
    if (player && !world.has<PlayerLink>(entity)) world.insert(entity, PlayerLink{std::move(player)});
  }
  // Just the bits in kFireSectionBits were compared, so a change in the other burning flags adds
  // no record, nor does a repeated creation with the same fire bits.
  if (old_flags != new_flags) {
    world.res_mut<BurningFlagChanges>().push_back(BurningFlagChange{event.entity_id, clock, old_flags, new_flags});
  }
  mark_entity_entered(world, event.entity_id, clock);
}

// The first metadata vehicle with the state's player id, else (for a named state) the first with its name.
std::shared_ptr<const ResolvedVehicle> metadata_vehicle_of(const ComponentWorld& world, const PlayerStateData& state) {
  const auto& vehicles = world.res<ResolvedVehicles>();
  const auto by_id = std::ranges::find_if(vehicles, [&](const auto& v) { return v->player_id == state.player_id; });
  if (by_id != vehicles.end()) return *by_id;
  // Without this check an unnamed state would match the first metadata vehicle whose name is also
  // empty.
  if (state.username.empty()) return nullptr;
  const auto by_name = std::ranges::find_if(vehicles, [&](const auto& v) { return v->name == state.username; });
  return by_name == vehicles.end() ? nullptr : *by_name;
}

bool died_already(const ComponentWorld& world, EntityId id) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(id);
  // is_alive asks whether the entity exists in the world, not whether the ship is afloat. An id
  // without a live entity gives false even if KillLog names it as a victim.
  if (it == index.end() || !world.is_alive(it->second)) return false;
  return std::ranges::any_of(world.res<KillLog>(), [&](const KillRecord& kill) { return kill.victim == id; });
}

void register_arena_player(ComponentWorld& world, const PlayerStateData& state, float clock,
                           const IngestContext& context) {
  const auto vehicle = metadata_vehicle_of(world, state);
  // Without a metadata match the player stays unregistered, but arena_ship still runs for the
  // state and can build its ship without a link.
  if (!vehicle) {
    logger().warn("could not map arena player to metadata player (player_id={})", state.player_id);
    return;
  }
  const krev_replays::VehicleInfoMeta meta{vehicle->name, vehicle->ship->id.value, vehicle->player_id,
                                           vehicle->relation};
  SharedPlayer player = ReplayPlayer::create(state, meta, *context.ships);
  if (!player) return;
  const bool had_death = died_already(world, state.entity_id);
  // A state without human properties counts as connected if it is a bot. A human who is not
  // connected is registered with no connection change.
  const bool connected = state.human_properties ? state.human_properties->is_connected : state.is_bot;
  if (connected) {
    player->update_connection_changes([&](std::vector<ConnectionChange>& changes) {
      changes.push_back(ConnectionChange{game_duration_of(clock), ConnectionChangeKind::Connected, had_death});
    });
  }
  // emplace would keep an existing entry; ingest_arena_players has already checked that there is
  // none.
  world.res_mut<BattlePlayers>().emplace(state.entity_id, std::move(player));
}

// A ship the arena names before its creation event: built from the arena data, without presence or burning
// flags (both belong to the creation).
void create_vehicle_from_arena(ComponentWorld& world, const PlayerStateData& state, const IngestContext& context) {
  const PropertyMap properties = arena_vehicle_properties(state, state.ship_config_dump());
  VehicleProps props = VehicleProps::from_properties(properties, context.version, *context.constants);
  // The parameter ids are not in the property map built above, so they are set directly. The crew
  // id has to be in place before captain_of reads it.
  if (state.ship_params_id) props.ship_params_id = *state.ship_params_id;
  if (const auto crew = state.crew_params_id()) props.crew_params_id = *crew;
  // The map carries a maximum but no current health, so health is filled up from it: a maximum of
  // 50000 with health 0 becomes 50000. With no known maximum it stays 0.
  if (props.health == 0.0F && props.max_health > 0.0F) props.health = props.max_health;
  SharedParam captain = captain_of(props.crew_params_id, context);
  SharedPlayer player = player_of(world, state.entity_id);
  const Entity entity = entity_for_game_id(world, state.entity_id);
  if (!world.is_alive(entity)) return;
  world.insert(entity, Vehicle{});
  world.insert(entity, VehicleState{std::move(props)});
  world.insert(entity, Captain{std::move(captain)});
  // No check for an older link is needed, because arena_ship comes here just for ids the index did
  // not hold.
  if (player) world.insert(entity, PlayerLink{std::move(player)});
}

void arena_ship(ComponentWorld& world, const PlayerStateData& state, const IngestContext& context) {
  const auto& index = world.res<GameEntityIndex>();
  const auto it = index.find(state.entity_id);
  if (it == index.end()) {
    create_vehicle_from_arena(world, state, context);
    return;
  }
  // The ship already has an entity, so its state is left as it is and just a missing link is
  // added. This covers a ship created before its player was registered.
  const Entity entity = it->second;
  SharedPlayer player = player_of(world, state.entity_id);
  if (player && world.is_alive(entity) && !world.has<PlayerLink>(entity)) {
    world.insert(entity, PlayerLink{std::move(player)});
  }
}

// The letter of a division's rank within its team: 'A' for the lowest id, capped at U+00FF.
char32_t division_letter(std::size_t rank) {
  constexpr std::size_t kFirst = 0x41;
  constexpr std::size_t kLast = 0xFF;
  // Rank 1 gives 'B' and rank 25 gives 'Z'; rank 190 reaches 0xFF, and higher ranks stay there.
  // Comparing with kLast - kFirst avoids overflow in the addition.
  return static_cast<char32_t>(rank > kLast - kFirst ? kLast : kFirst + rank);
}

}  // namespace

void ingest_entity_create(ComponentWorld& world, events::EntityCreate&& event, float clock,
                          const IngestContext& context) {
  const EntityType type = EntityType::from_name(event.entity_type);
  switch (type.kind()) {
    case EntityType::Kind::Vehicle: create_vehicle(world, event, clock, context); return;
    case EntityType::Kind::Building: ingest_building_create(world, event, clock, context); return;
    case EntityType::Kind::SmokeScreen: ingest_smoke_screen_create(world, event, clock, context); return;
    case EntityType::Kind::BattleLogic: spawn_battle_logic(world, event, clock, context); return;
    case EntityType::Kind::InteractiveZone: spawn_interactive_zone(world, event, clock, context); return;
    // This kind is known but creates no entity; having its own case keeps it out of the warning
    // below.
    case EntityType::Kind::BattleEntity:
      logger().debug("BattleEntity create (entity_id={})", event.entity_id.value());
      return;
    case EntityType::Kind::Unknown: break;
  }
  logger().warn("unknown entity type: {}", event.entity_type);
}

void ingest_smoke_screen_create(ComponentWorld& world, const events::EntityCreate& event, float, const IngestContext&) {
  // A radius that is missing or not a float becomes 0, and the smoke screen is still created.
  const float radius = property_of<float>(event.properties, "radius").value_or(0.0F);
  const Entity entity = entity_for_game_id(world, event.entity_id);
  if (!world.is_alive(entity)) return;
  world.insert(entity, SmokeScreen{});
  world.insert(entity, SmokeScreenState{{event.position}, radius, event.position});
}

void ingest_building_create(ComponentWorld& world, const events::EntityCreate& event, float, const IngestContext&) {
  const auto flag = [&](std::string_view name) {
    // transform keeps a missing flag apart from a flag of 0, so the defaults below apply just to
    // missing ones: without "isAlive" the building is alive, with 0 it is not.
    return property_of<std::uint8_t>(event.properties, name).transform([](std::uint8_t v) { return v != 0; });
  };
  BuildingState state;
  state.is_alive = flag("isAlive").value_or(true);
  state.is_hidden = flag("isHidden").value_or(false);
  state.is_suppressed = flag("isSuppressed").value_or(false);
  state.team_id = property_of<std::int8_t>(event.properties, "teamId").value_or(0);
  state.params_id = GameParamId(property_of<std::uint32_t>(event.properties, "paramsId").value_or(0));
  state.position = event.position;
  const Entity entity = entity_for_game_id(world, event.entity_id);
  if (!world.is_alive(entity)) return;
  world.insert(entity, Building{});
  world.insert(entity, std::move(state));
}

void ingest_arena_players(ComponentWorld& world, events::ArenaStateReceived&& event, float clock,
                          const IngestContext& context) {
  for (const auto* list : {&event.players, &event.bots}) {
    for (const PlayerStateData& state : *list) {
      // Registration comes first because arena_ship looks the player up in BattlePlayers. A
      // repeated arena state skips it, so no second Connected change is added, but arena_ship
      // still runs and can link a ship created in the meantime.
      if (!world.res<BattlePlayers>().contains(state.entity_id)) register_arena_player(world, state, clock, context);
      arena_ship(world, state, context);
    }
  }
  // Letters depend on which divisions a team has in total, so they are assigned after both lists
  // are through.
  assign_divisions(world);
}

PropertyMap arena_vehicle_properties(const PlayerStateData& state,
                                     const std::optional<std::vector<std::uint8_t>>& ship_config) {
  PropertyMap properties;
  // A maximum of 0 or less is left out, so from_properties treats it as not given.
  if (state.max_health > 0) properties.emplace("maxHealth", ArgValue{static_cast<float>(state.max_health)});
  if (ship_config) properties.emplace("shipConfig", ArgValue{dovuzeruro::rpc::BlobValue{*ship_config}});
  // The low byte is kept and read as signed, so a team id of -1 becomes 255 and then -1 again.
  properties.emplace("teamId", ArgValue{static_cast<std::int8_t>(state.team_id & 0xFF)});
  // An unknown alive state counts as alive.
  properties.emplace("isAlive", ArgValue{static_cast<std::uint8_t>(state.is_alive().value_or(true) ? 1 : 0)});
  properties.emplace("isBot", ArgValue{static_cast<std::uint8_t>(state.is_bot ? 1 : 0)});
  return properties;
}

void assign_divisions(ComponentWorld& world) {
  // Members are gathered before any Division is inserted, so the world does not change while the
  // query iterates over it.
  std::vector<std::tuple<Entity, std::int64_t, std::int64_t>> members;  // entity, team, division
  for (const auto& [entity, link] : ecs::query<ecs::Of<PlayerLink>, ecs::With<Vehicle>>(world).iter(world)) {
    if (!link.player) continue;
    const PlayerStateData& state = link.player->initial_state();
    // Bots without human properties and players with a prebattle id of 0 or less belong to no
    // division.
    if (state.human_properties && state.human_properties->prebattle_id > 0) {
      members.emplace_back(entity, state.team_id, state.human_properties->prebattle_id);
    }
  }
  // The sets drop duplicates and sort, so a division's rank is the number of lower ids in its
  // team. Ids 40, 12 and 12 give 12 the letter 'A' and 40 the letter 'B'; the other team starts at
  // 'A' again.
  std::map<std::int64_t, std::set<std::int64_t>> divisions_by_team;
  for (const auto& [entity, team, division] : members) divisions_by_team[team].insert(division);
  for (const auto& [entity, team, division] : members) {
    const auto& ids = divisions_by_team.at(team);
    const auto rank = static_cast<std::size_t>(std::distance(ids.begin(), ids.find(division)));
    world.insert(entity, Division{division, division_letter(rank)});
  }
}

void ingest_new_players(ComponentWorld& world, events::NewPlayerSpawnedInBattle&& event, float,
                        const IngestContext& context) {
  std::optional<std::int64_t> own_team;
  // The recording player is the one with relation 0, and their team is the yardstick for the
  // newcomers. One search is enough, since the players added below get relation 1 or 2.
  for (const auto& [id, player] : world.res<BattlePlayers>()) {
    if (player && player->relation() == 0) {
      own_team = player->initial_state().team_id;
      break;
    }
  }
  for (const auto* list : {&event.players, &event.bots}) {
    for (const PlayerStateData& state : *list) {
      if (world.res<BattlePlayers>().contains(state.entity_id)) continue;
      // A player skipped here is not stored, so a later event that lists them again can still
      // register them.
      if (!own_team) {
        logger().warn("NewPlayerSpawnedInBattle before self player resolved: skipping relation derivation");
        continue;
      }
      // With own team 0, a newcomer of team 0 gets relation 1 and one of team 1 gets relation 2.
      const std::uint32_t relation = state.team_id == *own_team ? 1 : 2;
      SharedPlayer player = ReplayPlayer::from_state(state, *context.ships, relation);
      // This step creates neither ship nor link; create_vehicle adds the link when the ship's
      // creation event arrives and finds the player here.
      if (player) world.res_mut<BattlePlayers>().emplace(state.entity_id, std::move(player));
    }
  }
}

}  // namespace krev_battle_world
