// Entity creation, players and divisions, smoke screens and buildings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "krev_battle_world/game_duration.hpp"
#include "krev_battle_world/ingest/entities.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace pk = dovuzeruro::pickle;
using krev_replays::analyzer::ConnectionChange;
using krev_replays::analyzer::ConnectionChangeKind;
using krev_replays::analyzer::GameDuration;
using krev_replays::analyzer::ReplayPlayer;

// The captures are opened for this log target, and the tests compare complete message lists, so an
// extra log line from the ingest code fails them too.
constexpr const char* kTarget = "krev_battle_world::ingest::entities";

// Raw state values made by hand, owning what they refer to.
struct Owned {
  // `children` holds the owning pointers, `items` the plain pointers a list value refers to, and
  // `value` may point into the buffer of `items`. All three must live and die together.
  std::vector<pk::ValuePtr> children;
  std::vector<const pk::Value*> items;
  pk::Value value;
};
// Uses the aliasing form of the shared pointer: the result points at the inner value but keeps the
// whole `Owned` alive, including the children of a list.
pk::ValuePtr own(const std::shared_ptr<Owned>& o) { return {o, &o->value}; }
pk::ValuePtr raw_int(std::int64_t v) { return own(std::make_shared<Owned>(Owned{{}, {}, pk::Value(v)})); }
pk::ValuePtr raw_bool(bool v) { return own(std::make_shared<Owned>(Owned{{}, {}, pk::Value(v)})); }
pk::ValuePtr raw_list(std::vector<pk::ValuePtr> items) {
  auto o = std::make_shared<Owned>(Owned{std::move(items), {}, {}});
  // `items` must be complete before the list is built on its buffer; a later push_back could
  // reallocate and leave the list dangling.
  for (const auto& c : o->children) o->items.push_back(c.get());
  o->value = pk::Value(pk::List{pk::Items(o->items.data(), o->items.size())});
  return own(o);
}

// The recording player, an ally and an enemy (a bot) of the test metadata, each with a ship entity of its own.
PlayerSpec self_spec() { return {.ship_entity = 10, .player_id = 100, .name = "Self", .avatar_id = 1000}; }
PlayerSpec ally_spec() { return {.ship_entity = 11, .player_id = 101, .name = "Ally", .avatar_id = 1001}; }
PlayerSpec enemy_spec() { return {.ship_entity = 12, .player_id = 102, .name = "Enemy", .team_id = 1}; }

// A player state with only its ship, team and ship parameter.
PlayerSpec spec_of(std::uint32_t ship, std::int64_t team = 0, std::uint64_t ship_params = 0) {
  PlayerSpec spec;
  spec.ship_entity = ship;
  spec.team_id = team;
  spec.ship_params_id = ship_params;
  return spec;
}

// Absent and zero differ only for the burning flags: nullopt leaves the property out, while 0
// sends it with no bit set. A crew or health of 0 is left out, so this helper cannot send an
// explicit zero for those two.
PropertyMap ship_props(std::optional<std::uint16_t> burning, std::uint64_t crew = 0, float health = 0) {
  PropertyMap p;
  if (burning) p.emplace("burningFlags", arg::u16(*burning));
  if (crew != 0) p.emplace("crewModifiersCompactParams", arg::dict({{"paramsId", arg::u64(crew)}}));
  if (health != 0) p.emplace("health", arg::f32(health));
  return p;
}

// Throws if the id has no entity yet; `component_of` is the variant for ids that may be absent.
// After a despawn and a new creation it gives the new entity, so a handle taken earlier has to be
// kept by the caller.
Entity entity_of(const TestBattle& t, std::uint32_t id) { return t.world.res<GameEntityIndex>().at(EntityId(id)); }
template <class C>
const C* component_of(const TestBattle& t, std::uint32_t id) {
  // An id without an entity gives null instead of throwing, so a test can assert on the result.
  // The pointer leads into the world and shows later changes; copy the component to keep an
  // earlier state.
  const auto& index = t.world.res<GameEntityIndex>();
  const auto it = index.find(EntityId(id));
  return it == index.end() ? nullptr : t.world.get<C>(it->second);
}
// Gives null for a player who is not registered. The returned pointer shares ownership, so
// comparing it with a later lookup tells whether the very same player object was kept.
SharedPlayer player_of(const TestBattle& t, std::uint32_t id) {
  const auto& players = t.world.res<BattlePlayers>();
  const auto it = players.find(EntityId(id));
  return it == players.end() ? nullptr : it->second;
}
// An id without any record and one with an empty list look the same here.
std::vector<PresenceInterval> intervals_of(const TestBattle& t, std::uint32_t id) {
  const auto& all = t.world.res<EntityPresence>().intervals;
  const auto it = all.find(EntityId(id));
  return it == all.end() ? std::vector<PresenceInterval>{} : it->second;
}

// --- creation by type name

TEST(EntityCreate, UnknownTypesAndBattleEntitiesOnlyLog) {
  struct Case {
    const char* type;
    spdlog::level::level_enum level;
    std::string message;
  };
  // Type names are matched exactly: the lower-case "vehicle" is as unknown as "Ship", while
  // "Vehicle" makes a ship in the tests below.
  const Case cases[] = {
      {"Ship", spdlog::level::warn, "unknown entity type: Ship"},
      {"vehicle", spdlog::level::warn, "unknown entity type: vehicle"},
      {"BattleEntity", spdlog::level::debug, "BattleEntity create (entity_id=5)"},
  };
  for (const Case& c : cases) {
    TestBattle t;
    qh_test::LogCapture logs({kTarget});
    const auto before = digest(t.world);
    // Burning flags are sent along so that a type wrongly treated as a ship would show up in the
    // digest as well.
    t.ingest(ev::entity_create(5, c.type, ship_props(3)), 1.0F);
    EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{}) << c.type;
    ASSERT_EQ(logs.events().size(), 1U) << c.type;
    EXPECT_EQ(logs.events()[0].level, c.level) << c.type;
    EXPECT_EQ(logs.messages()[0], c.message);
  }
}

// --- ships

TEST(ShipCreation, BuildsTheShipAndOpensItsPresence) {
  TestBattle t;
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(std::nullopt, kCrewId, 500)), 5.0F);
  const Entity ship = entity_of(t, 7);
  EXPECT_TRUE(t.world.has<Vehicle>(ship));
  EXPECT_EQ(t.world.get<VehicleState>(ship)->props.health, 500.0F);
  // Stops the test here on null, since the next line dereferences the param.
  ASSERT_NE(t.world.get<Captain>(ship)->param, nullptr);
  EXPECT_EQ(t.world.get<Captain>(ship)->param->id.value, kCrewId);
  // No arena state came before, so there is no registered player the ship could be linked to.
  EXPECT_FALSE(t.world.has<PlayerLink>(ship));
  EXPECT_EQ(intervals_of(t, 7), (std::vector<PresenceInterval>{{5.0F, std::nullopt}}));
  EXPECT_EQ(t.world.res<BurningFlagChanges>().size(), 0U);
  EXPECT_FALSE(t.world.res<BurningFlagsSeen>().value);
}

TEST(ShipCreation, LooksTheCaptainUp) {
  struct Case {
    std::uint64_t crew;
    bool found;
    std::vector<std::string> logs;
  };
  // A crew of 0 means the property is not sent: that leaves the param null without a log line. An
  // id that is sent but not found gives the same null param and one message.
  const Case cases[] = {
      {0, false, {}},
      {kCrewId, true, {}},
      {777, false, {"failed to get captain param for id=777"}},
  };
  for (const Case& c : cases) {
    TestBattle t;
    qh_test::LogCapture logs({kTarget});
    t.ingest(ev::entity_create(7, "Vehicle", ship_props(std::nullopt, c.crew)), 1.0F);
    const Captain* captain = component_of<Captain>(t, 7);
    // The component is there in every case; whether a captain was found shows only in its `param`.
    ASSERT_NE(captain, nullptr) << c.crew;
    EXPECT_EQ(captain->param != nullptr, c.found) << c.crew;
    EXPECT_EQ(logs.messages(), c.logs);
  }
}

TEST(ShipCreation, RecordsBurningFlagChangesOnTheLowFourBits) {
  TestBattle t;
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(std::nullopt)), 1.0F);
  EXPECT_FALSE(t.world.res<BurningFlagsSeen>().value);  // no "burningFlags" property yet
  // The ship had no flags recorded, so the first value counts as a change from 0 to 5.
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(5)), 2.0F);
  EXPECT_TRUE(t.world.res<BurningFlagsSeen>().value);
  // The same value again adds no entry.
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(5)), 3.0F);
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(0)), 4.0F);
  // 0x12 is binary 10010, and its low four bits are 2, so the change is stored as 0 to 2. The next
  // creation sends plain 2, which is equal after masking and adds nothing.
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(0x12)), 5.0F);
  t.ingest(ev::entity_create(7, "Vehicle", ship_props(0x02)), 6.0F);
  t.ingest(ev::entity_create(8, "Vehicle", ship_props(std::nullopt)), 7.0F);
  EXPECT_EQ(t.world.res<BurningFlagChanges>(),
            (BurningFlagChanges{{EntityId(7), 2.0F, 0, 5}, {EntityId(7), 4.0F, 5, 0}, {EntityId(7), 5.0F, 0, 2}}));
  EXPECT_TRUE(t.world.res<BurningFlagsSeen>().value);  // a later creation without the property keeps it
}

TEST(ShipCreation, OpensPresenceAtEveryCreation) {
  TestBattle t;
  t.ingest(ev::entity_create(7, "Vehicle"), 5.0F);
  // The leave closes the open interval at 20, and the creation at 25 starts a second one, so the
  // gap between them is kept.
  t.ingest(ev::entity_leave(7), 20.0F);
  t.ingest(ev::entity_create(7, "Vehicle"), 25.0F);
  EXPECT_EQ(intervals_of(t, 7), (std::vector<PresenceInterval>{{5.0F, 20.0F}, {25.0F, std::nullopt}}));
  // Nothing about the ship between two creations: the first interval ends where it began.
  t.ingest(ev::entity_create(8, "Vehicle"), 5.0F);
  t.ingest(ev::entity_create(8, "Vehicle"), 30.0F);
  EXPECT_EQ(intervals_of(t, 8), (std::vector<PresenceInterval>{{5.0F, 5.0F}, {30.0F, std::nullopt}}));
  // The ship that left keeps its components.
  EXPECT_TRUE(t.world.has<Vehicle>(entity_of(t, 7)));
}

TEST(ShipCreation, AfterTheArenaStateReplacesTheStateAndKeepsTheLink) {
  TestBattle t;
  // With no creation event yet, the arena state makes the ship by itself, with its health taken
  // from the player's data.
  t.ingest(ev::arena_state(1, {player_state(self_spec())}), 1.0F);
  const SharedPlayer self = player_of(t, 10);
  ASSERT_NE(self, nullptr);
  ASSERT_EQ(component_of<PlayerLink>(t, 10)->player, self);
  EXPECT_EQ(component_of<VehicleState>(t, 10)->props.health, 10000.0F);

  // This event has a health but no maximum, so the earlier 10000 is gone and not merged in: the
  // state is rebuilt whole. Only the link, a component of its own, survives.
  t.ingest(ev::entity_create(10, "Vehicle", ship_props(std::nullopt, 0, 250)), 2.0F);
  EXPECT_EQ(component_of<VehicleState>(t, 10)->props.health, 250.0F);
  EXPECT_EQ(component_of<VehicleState>(t, 10)->props.max_health, 0.0F);  // built from the event alone
  EXPECT_EQ(component_of<PlayerLink>(t, 10)->player, self);
  EXPECT_EQ(t.world.res<BattlePlayers>().size(), 1U);
}

TEST(ShipCreation, OfARegisteredPlayerWithoutALinkAddsIt) {
  TestBattle t;
  // The player is registered while its ship's entity exists but was not made a ship.
  const Entity ship = entity_for_game_id(t.world, EntityId(10));
  t.ingest(ev::arena_state(1, {player_state(self_spec())}), 1.0F);
  ASSERT_NE(player_of(t, 10), nullptr);
  // Takes the link off by hand, so the creation below has to find the player by the ship's id in
  // the registered players.
  t.world.remove<PlayerLink>(ship);
  t.ingest(ev::entity_create(10, "Vehicle"), 2.0F);
  EXPECT_EQ(t.world.get<PlayerLink>(ship)->player, player_of(t, 10));
}

// --- smoke screens and buildings

TEST(SmokeScreen, TakesItsPointAndAFloat32Radius) {
  struct Case {
    const char* name;
    PropertyMap properties;
    float radius;
  };
  // A radius of another float kind is not converted: 30.0 as Float64 gives the same 0 as no radius
  // at all.
  const Case cases[] = {
      {"no radius", {}, 0.0F},
      {"Float32", props({{"radius", arg::f32(30.0F)}}), 30.0F},
      {"Float64", props({{"radius", arg::f64(30.0)}}), 0.0F},
  };
  for (const Case& c : cases) {
    TestBattle t;
    t.ingest(ev::entity_create(40, "SmokeScreen", c.properties, {10, 0, 20}), 3.0F);
    const Entity smoke = entity_of(t, 40);
    EXPECT_TRUE(t.world.has<SmokeScreen>(smoke)) << c.name;
    // The creation position is stored twice, as the first of the screen's points and as its
    // current position.
    EXPECT_EQ(*t.world.get<SmokeScreenState>(smoke), (SmokeScreenState{{{10, 0, 20}}, c.radius, {10, 0, 20}}))
        << c.name;
    // Presence is kept for ships; a smoke screen opens no interval.
    EXPECT_TRUE(t.world.res<EntityPresence>().intervals.empty()) << c.name;
  }
}

TEST(SmokeScreen, ComesBackAsAFreshEntityAfterItsLeave) {
  TestBattle t;
  t.ingest(ev::entity_create(40, "SmokeScreen", {}, {1, 0, 1}), 3.0F);
  // The handle is kept because the index will lead to another entity after the second creation.
  const Entity first = entity_of(t, 40);
  t.ingest(ev::entity_leave(40), 20.0F);
  // Unlike a ship, a smoke screen is despawned when it leaves, so none of its points can carry
  // over to the next one with the same id.
  EXPECT_FALSE(t.world.is_alive(first));
  t.ingest(ev::entity_create(40, "SmokeScreen", {}, {2, 0, 2}), 30.0F);
  const Entity second = entity_of(t, 40);
  EXPECT_NE(second, first);
  EXPECT_EQ(t.world.get<SmokeScreenState>(second)->points, (std::vector<Vector3>{{2, 0, 2}}));
}

TEST(Building, ReadsItsPropertiesStrictlyByKind) {
  struct Case {
    const char* name;
    PropertyMap properties;
    BuildingState state;
  };
  const Vector3 at{1, 2, 3};
  // The flag value 2 shows that a number other than 1 reads as true. In the last case each value
  // would alter the result if it were converted, for instance teamId 1 or isAlive 0, so the plain
  // defaults prove that it was ignored.
  const Case cases[] = {
      {"defaults", {}, {0, GameParamId(0), at, true, false, false}},
      {"typed values",
       props({{"teamId", arg::i8(-1)},
              {"paramsId", arg::u32(4242)},
              {"isAlive", arg::u8(0)},
              {"isHidden", arg::u8(2)},
              {"isSuppressed", arg::u8(1)}}),
       {-1, GameParamId(4242), at, false, true, true}},
      {"other kinds count as not given",
       props({{"teamId", arg::u8(1)},
              {"paramsId", arg::u64(4242)},
              {"isAlive", arg::i32(0)},
              {"isHidden", arg::u16(1)},
              {"isSuppressed", arg::f32(1)}}),
       {0, GameParamId(0), at, true, false, false}},
  };
  for (const Case& c : cases) {
    TestBattle t;
    t.ingest(ev::entity_create(50, "Building", c.properties, at), 1.0F);
    EXPECT_TRUE(t.world.has<Building>(entity_of(t, 50))) << c.name;
    EXPECT_EQ(*component_of<BuildingState>(t, 50), c.state) << c.name;
    EXPECT_TRUE(t.world.res<EntityPresence>().intervals.empty()) << c.name;
  }
}

TEST(Building, ASecondCreationReplacesTheWholeState) {
  TestBattle t;
  t.ingest(ev::entity_create(50, "Building", props({{"teamId", arg::i8(1)}}), {1, 0, 1}), 1.0F);
  // Names only `isHidden`, so the team must fall back from 1 to 0; a merge with the first creation
  // would keep 1.
  t.ingest(ev::entity_create(50, "Building", props({{"isHidden", arg::u8(1)}}), {5, 0, 5}), 2.0F);
  EXPECT_EQ(*component_of<BuildingState>(t, 50), (BuildingState{0, GameParamId(0), {5, 0, 5}, true, true, false}));
}

// --- players from the arena state

TEST(ArenaPlayers, MatchesMetadataByIdThenByName) {
  TestBattle t;
  qh_test::LogCapture logs({kTarget});
  PlayerSpec by_name = ally_spec();
  // 555 is in no metadata entry, which leaves the name as the only way to match this player.
  by_name.player_id = 555;
  PlayerSpec unnamed = spec_of(13);
  unnamed.player_id = 556;
  unnamed.avatar_id = 1003;
  // An empty name never matches, not even a metadata vehicle without a name.
  auto& resolved = t.world.res_mut<ResolvedVehicles>();
  // Gives the unnamed player something to match by mistake: if empty names were compared, it would
  // pair with this entry and the warning expected below would not come.
  resolved.push_back(std::make_shared<const ResolvedVehicle>(ResolvedVehicle{"", resolved[1]->ship, 999, 1}));
  t.ingest(ev::arena_state(1, {player_state(self_spec()), player_state(by_name), player_state(unnamed)},
                           {player_state(enemy_spec())}),
           1.0F);

  ASSERT_EQ(t.world.res<BattlePlayers>().size(), 3U);
  // The relations are 0 for the recording player, 1 for an ally and 2 for an enemy.
  EXPECT_EQ(player_of(t, 10)->relation(), 0U);
  EXPECT_EQ(player_of(t, 11)->relation(), 1U);  // through the name "Ally"
  EXPECT_EQ(player_of(t, 12)->relation(), 2U);  // from the second list
  EXPECT_EQ(player_of(t, 11)->vehicle()->id(), GameParamId(kCruiserId));
  // A single message: falling back to the name is not reported, only a player matched by neither.
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"could not map arena player to metadata player (player_id=556)"});
  for (const std::uint32_t id : {10U, 11U, 12U}) EXPECT_EQ(component_of<PlayerLink>(t, id)->player, player_of(t, id));
  // The unmatched player's ship is still made, without a link.
  EXPECT_TRUE(t.world.has<Vehicle>(entity_of(t, 13)));
  // The captain component is made as well, so a ship without a player has the same parts as the
  // others except for the link.
  EXPECT_NE(component_of<Captain>(t, 13), nullptr);
  EXPECT_FALSE(t.world.has<PlayerLink>(entity_of(t, 13)));
  // The registered players must be marked as changed in the tick of the event, or code that checks
  // the tick would miss them.
  EXPECT_EQ(t.world.resource_changed_tick<BattlePlayers>(), t.world.tick());
}

TEST(ArenaPlayers, RecordsTheConnectionAtRegistration) {
  const float inf = std::numeric_limits<float>::infinity();
  // The two kill flags both put the ship's death in the kill log; they differ in whether its
  // entity exists before the arena state arrives.
  struct Case {
    const char* name;
    bool human;
    bool connected;
    float clock;
    bool killed_with_entity;
    bool killed_without_entity;
    std::vector<ConnectionChange> changes;
  };
  // 12.5 seconds: 12 whole seconds and 500,000,000 nanoseconds.
  const GameDuration t12{12, 500'000'000};
  // A human who is not connected gets no entry, while a bot gets one even with `connected` false.
  // An earlier kill marks the entry as dead only if the ship already had an entity. Clocks that
  // are negative or NaN become zero, and an infinite one becomes the largest duration.
  const Case cases[] = {
      {"connected human", true, true, 12.5F, false, false, {{t12, ConnectionChangeKind::Connected, false}}},
      {"disconnected human", true, false, 12.5F, false, false, {}},
      {"bot", false, false, 12.5F, false, false, {{t12, ConnectionChangeKind::Connected, false}}},
      {"already dead", true, true, 12.5F, true, false, {{t12, ConnectionChangeKind::Connected, true}}},
      {"dead but no entity yet", true, true, 12.5F, false, true, {{t12, ConnectionChangeKind::Connected, false}}},
      {"negative clock", true, true, -3.0F, false, false, {{{}, ConnectionChangeKind::Connected, false}}},
      {"NaN clock", true, true, std::nanf(""), false, false, {{{}, ConnectionChangeKind::Connected, false}}},
      {"infinite clock",
       true,
       true,
       inf,
       false,
       false,
       {{{std::numeric_limits<std::uint64_t>::max(), 999'999'999}, ConnectionChangeKind::Connected, false}}},
  };
  for (const Case& c : cases) {
    TestBattle t;
    PlayerSpec spec = self_spec();
    // An avatar id of 0 is what makes the player a bot.
    spec.avatar_id = c.human ? 1000 : 0;
    spec.is_connected = c.connected;
    // Has to come before the arena state, which makes the ship's entity itself and would hide the
    // difference between the two kill cases.
    if (c.killed_with_entity) entity_for_game_id(t.world, EntityId(10));
    if (c.killed_with_entity || c.killed_without_entity) {
      t.world.res_mut<KillLog>().push_back(KillRecord{.clock = 1.0F, .killer = EntityId(12), .victim = EntityId(10)});
    }
    t.ingest(ev::arena_state(1, {player_state(spec)}), c.clock);
    ASSERT_NE(player_of(t, 10), nullptr) << c.name;
    EXPECT_EQ(player_of(t, 10)->connection_change_info(), c.changes) << c.name;
  }
}

TEST(ArenaPlayers, MakesShipsFromArenaData) {
  TestBattle t;
  qh_test::LogCapture logs({kTarget});
  PlayerStateData self = player_state(self_spec());
  self.max_health = 12000;
  // 256 is 0x100, whose low byte is 0, so the ship ends up on team 0. Converting the whole number
  // would not fit the side.
  self.team_id = 256;  // the low byte is the side
  self.ship_params_id = GameParamId(kDestroyerId);
  // The first element is the crew id; the second must not be taken for it.
  self.raw_with_names["crewParams"] = raw_list({raw_int(kCrewId), raw_int(4)});
  self.raw_with_names["isAlive"] = raw_bool(false);
  PlayerStateData enemy = player_state(enemy_spec());
  // 777 has no param, so this ship gets a captain without one and a log message, and is still
  // made.
  enemy.raw_with_names["crewParams"] = raw_list({raw_int(777)});
  t.ingest(ev::arena_state(1, {self}, {enemy}), 2.0F);

  const auto& props = component_of<VehicleState>(t, 10)->props;
  // Both values come from `max_health`: a ship made from arena data starts at full health, even
  // here where the player is marked as dead.
  EXPECT_EQ(props.health, 12000.0F);
  EXPECT_EQ(props.max_health, 12000.0F);
  EXPECT_EQ(props.ship_params_id, GameParamId(kDestroyerId));
  EXPECT_EQ(props.crew_params_id, GameParamId(kCrewId));
  EXPECT_EQ(props.team_id, 0);
  EXPECT_FALSE(props.alive);
  EXPECT_EQ(component_of<Captain>(t, 10)->param->id.value, kCrewId);
  EXPECT_EQ(component_of<VehicleState>(t, 12)->props.team_id, 1);
  EXPECT_EQ(component_of<Captain>(t, 12)->param, nullptr);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"failed to get captain param for id=777"});
  // Presence and burning flags belong to the creation event.
  EXPECT_TRUE(t.world.res<EntityPresence>().intervals.empty());
  EXPECT_TRUE(t.world.res<BurningFlagChanges>().empty());
}

TEST(ArenaPlayers, OnlyLinkAShipCreatedEarlier) {
  TestBattle t;
  t.ingest(ev::entity_create(10, "Vehicle", ship_props(std::nullopt, 0, 250)), 1.0F);
  // A copy, not a pointer: through a pointer the state would be compared with itself.
  const VehicleState before = *component_of<VehicleState>(t, 10);
  t.ingest(ev::arena_state(1, {player_state(self_spec())}), 2.0F);
  // The health stays at the 250 of the creation event. Arena data fills in a ship only when no
  // creation came first; otherwise it adds just the link.
  EXPECT_EQ(*component_of<VehicleState>(t, 10), before);
  EXPECT_EQ(component_of<PlayerLink>(t, 10)->player, player_of(t, 10));

  // A later arena state keeps the registered player and its history as they are.
  const SharedPlayer self = player_of(t, 10);
  t.ingest(ev::arena_state(1, {player_state(self_spec())}), 3.0F);
  EXPECT_EQ(player_of(t, 10), self);
  // Registering the player a second time would add another entry to this history.
  EXPECT_EQ(self->connection_change_info().size(), 1U);
  EXPECT_EQ(component_of<PlayerLink>(t, 10)->player, self);
}

TEST(ArenaPlayers, BuildsShipPropertiesFromArenaData) {
  // 257 is 0x101, so the low byte gives team 1.
  PlayerSpec spec = spec_of(10, 257);
  // A maximum health of 0 counts as not known: the property is left out instead of being sent as
  // 0. The missing ship config is left out in the same way.
  spec.max_health = 0;
  PlayerStateData state = player_state(spec);
  state.raw_with_names["isAlive"] = raw_bool(false);
  EXPECT_EQ(arena_vehicle_properties(state, std::nullopt),
            props({{"teamId", arg::i8(1)}, {"isAlive", arg::u8(0)}, {"isBot", arg::u8(1)}}));

  // The opposite case: with a maximum health, a config and an avatar id, all five properties
  // appear. `isAlive` is not set by hand this time and comes out as 1.
  spec = spec_of(10);
  spec.max_health = 9000;
  spec.avatar_id = 5;
  state = player_state(spec);
  const PropertyMap expected = props({{"maxHealth", arg::f32(9000.0F)},
                                      {"shipConfig", arg::blob({1, 2})},
                                      {"teamId", arg::i8(0)},
                                      {"isAlive", arg::u8(1)},
                                      {"isBot", arg::u8(0)}});
  // The config bytes must be passed through unchanged as a blob.
  EXPECT_EQ(arena_vehicle_properties(state, std::vector<std::uint8_t>{1, 2}), expected);
}

// --- divisions

TEST(Divisions, LetterEachTeamsDivisionsInIdOrder) {
  TestBattle t;
  PlayerSpec self = self_spec(), ally = ally_spec(), enemy = enemy_spec();
  // 900 comes first in the list but has the higher id, so it gets B and 300 gets A. Letters follow
  // the ids, not the order of the players. The enemy's 500 lies between them, yet starts again at
  // A because each team is lettered on its own.
  self.prebattle_id = 900;
  ally.prebattle_id = 300;
  // Without an avatar id this player would be a bot, and bots are left out of the divisions.
  enemy.avatar_id = 1002;
  enemy.prebattle_id = 500;
  t.ingest(ev::arena_state(1, {player_state(self), player_state(ally), player_state(enemy)}), 1.0F);
  EXPECT_EQ(*component_of<Division>(t, 10), (Division{900, U'B'}));
  EXPECT_EQ(*component_of<Division>(t, 11), (Division{300, U'A'}));
  EXPECT_EQ(*component_of<Division>(t, 12), (Division{500, U'A'}));
}

TEST(Divisions, SkipPlayersWithoutADivisionAndCapTheLetter) {
  TestBattle t;
  // Linked ships made by hand: team 0 has 192 divisions, so that ranks 190 and 191 reach the cap.
  const auto link = [&](std::uint32_t id, std::int64_t team, std::optional<std::int64_t> division) {
    PlayerSpec spec = spec_of(id, team);
    spec.avatar_id = division ? 1 : 0;
    spec.prebattle_id = division.value_or(0);
    const Entity e = entity_for_game_id(t.world, EntityId(id));
    t.world.insert(e, Vehicle{});
    t.world.insert(e, PlayerLink{std::make_shared<ReplayPlayer>(player_state(spec), nullptr, 1)});
    return e;
  };
  // Ships 100 to 291 get the divisions 1000 to 1191, so a ship's rank is its id minus 100. 'A' is
  // 65: rank 189 gives 254 (0xFE), rank 190 gives 255 (0xFF), and rank 191 would give 256 and is
  // held at 0xFF.
  for (std::uint32_t i = 0; i < 192; ++i) link(100 + i, 0, 1000 + i);
  const Entity solo = link(1, 1, 0);
  const Entity bot = link(2, 1, std::nullopt);
  t.world.insert(solo, Division{7, U'C'});  // a ship that is not collected keeps what it had
  const Entity unlinked = entity_for_game_id(t.world, EntityId(3));
  t.world.insert(unlinked, Vehicle{});

  // Called directly, because the ships above were linked by hand and not by an arena state.
  assign_divisions(t.world);
  EXPECT_EQ(t.world.get<Division>(entity_of(t, 100))->letter, U'A');
  EXPECT_EQ(t.world.get<Division>(entity_of(t, 289))->letter, char32_t{0xFE});
  EXPECT_EQ(t.world.get<Division>(entity_of(t, 290))->letter, char32_t{0xFF});
  EXPECT_EQ(t.world.get<Division>(entity_of(t, 291))->letter, char32_t{0xFF});
  // A skipped ship is not cleared, so the division set by hand is still there, letter included.
  EXPECT_EQ(*t.world.get<Division>(solo), (Division{7, U'C'}));
  EXPECT_FALSE(t.world.has<Division>(bot));
  EXPECT_FALSE(t.world.has<Division>(unlinked));
}

// --- players who join later

TEST(NewPlayers, BeforeTheRecordingPlayerAreSkippedOneWarningEach) {
  TestBattle t;
  qh_test::LogCapture logs({kTarget});
  // The skipped players must leave no trace: no player, no entity and no mark on a resource.
  const auto before = digest(t.world);
  // Players in both lists are skipped, and each gives its own warning, hence three equal messages.
  t.ingest(ev::new_players({player_state(spec_of(20, 0, kCruiserId)), player_state(spec_of(21, 0, kCruiserId))},
                           {player_state(spec_of(22, 0, kCruiserId))}),
           5.0F);
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>(
                3, "NewPlayerSpawnedInBattle before self player resolved: skipping relation derivation"));
}

TEST(NewPlayers, TakeTheirRelationFromTheRecordingPlayersTeam) {
  TestBattle t;
  t.ingest(ev::arena_state(1, {player_state(self_spec())}), 1.0F);
  const SharedPlayer self = player_of(t, 10);
  // Counted before the new players arrive, to show that registering them makes no entities.
  const std::size_t entities = t.world.entity_count();
  PlayerSpec again = self_spec();
  // Another ship for someone already registered: if the entry were replaced, the pointer
  // comparison below would fail.
  again.ship_params_id = kBattleshipId;
  // Player 20 shares team 0 with the recording player and becomes an ally; 21 on team 1 becomes an
  // enemy. 22 has no ship id and 23 an unknown one, so neither is registered, which leaves three
  // players together with the one from the arena state.
  t.ingest(ev::new_players({player_state(spec_of(20, 0, kCruiserId)), player_state(spec_of(21, 1, kBattleshipId)),
                            player_state(spec_of(22, 1)), player_state(spec_of(23, 1, kUnknownShipId)),
                            player_state(again)}),
           5.0F);
  EXPECT_EQ(t.world.res<BattlePlayers>().size(), 3U);
  EXPECT_EQ(player_of(t, 20)->relation(), 1U);
  EXPECT_EQ(player_of(t, 21)->relation(), 2U);
  EXPECT_EQ(player_of(t, 21)->vehicle()->id(), GameParamId(kBattleshipId));
  EXPECT_EQ(player_of(t, 10), self);
  EXPECT_EQ(t.world.entity_count(), entities);  // no ship is touched

  // The ship gets its link at its creation.
  t.ingest(ev::entity_create(21, "Vehicle"), 6.0F);
  // The link points at the object registered earlier, so the creation event looks the player up
  // and does not build a new one.
  EXPECT_EQ(component_of<PlayerLink>(t, 21)->player, player_of(t, 21));
}

// --- clocks as durations

TEST(GameDuration, SaturatesClocksFromTheReplay) {
  const GameDuration max{std::numeric_limits<std::uint64_t>::max(), 999'999'999};
  struct Case {
    float clock;
    GameDuration duration;
  };
  // The largest float, about 3.4e38, is far beyond the 1.8e19 seconds a 64-bit count can hold, so
  // it saturates as infinity does. 1e18 still fits, but floats of that size lie 2^36 apart, and
  // the nearest one is the odd-looking number in the table.
  const Case cases[] = {
      {12.5F, {12, 500'000'000}},
      {0.1F, {0, 100'000'001}},  // the float nearest 0.1 lies just above it
      {0.0F, {}},
      {-0.0F, {}},
      {-3.0F, {}},
      {std::nanf(""), {}},
      {-std::numeric_limits<float>::infinity(), {}},
      {std::numeric_limits<float>::infinity(), max},
      {std::numeric_limits<float>::max(), max},
      {1e18F, {999'999'984'306'749'440, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(game_duration_of(c.clock), c.duration) << c.clock;
}

}  // namespace
}  // namespace krev_battle_world
