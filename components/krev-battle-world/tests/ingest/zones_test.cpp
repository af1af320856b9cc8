// Scores, missions, drops, weather zones, capture progress and smoke outlines as the game updates them.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/entities.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ingest/zones.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
using krev_replays::PathElement;
namespace nested = krev_replays::nested;
using Path = std::vector<PathElement>;

// Feeds game updates into the zone ingest code and checks the components and resources they leave
// in the world. Updates take two routes: some helpers call one ingest function directly, while
// nest wraps a nested change as an event and sends it through the battle's own ingest. Each test
// starts from a fresh ZoneBattle, but the steps inside a test build on each other, so list slots,
// game ids and expected values depend on the order of the calls. Input to be ignored is mixed in
// with valid input, and the check is that the list, or a digest of the whole world, stays as it
// was.
constexpr std::uint32_t kLogic = 5;

// Gives the shape that both a direct state ingest and the properties of a created BattleLogic
// entity use, so tests can feed either from the same fields.
PropertyMap with_state(std::vector<std::pair<std::string, ArgValue>> state) {
  return props({{"state", arg::dict(std::move(state))}});
}

// The position is a raw ArgValue so that tests can pass shapes that do not count as one. The
// default radius of 10 turns up in expected values, as for "hail".
ArgValue weather_entry(std::string name, ArgValue position, float radius = 10) {
  return arg::dict({{"name", arg::str(name)}, {"position", std::move(position)}, {"radius", arg::f32(radius)}});
}

// The helpers that call an ingest function directly advance the world's tick themselves, since
// they do not pass through ingest.
struct ZoneBattle : TestBattle {
  void state(std::vector<std::pair<std::string, ArgValue>> fields) {
    world.advance_tick();
    ingest_battle_logic_state(world, with_state(std::move(fields)));
  }
  // The id is the game id of the entity that owns the property, and the path leads from that
  // property to the container being changed. The clock matters where a time is recorded, as with
  // buff pickups.
  void nest(std::uint32_t id, std::string property, Path path, krev_replays::NestedUpdate update, float clock = 1) {
    ingest(ev::nested_property(id, std::move(property), std::move(path), std::move(update)), clock);
  }
  void zone(std::uint32_t id, PropertyMap properties) {
    world.advance_tick();
    // std::get throws if the built event is not an EntityCreate, so a wrong fixture fails here and
    // not in a later check.
    spawn_interactive_zone(
        world, std::get<events::EntityCreate>(ev::entity_create(id, "InteractiveZone", std::move(properties)).value), 1,
        battle.ingest_context());
  }
  // Copies the zones in list order, so an index in the result is the slot that nested updates
  // address. Every listed entity must carry WeatherZoneData, as the pointer is not checked.
  std::vector<WeatherZoneData> weather() const {
    std::vector<WeatherZoneData> out;
    for (const Entity e : world.res<WeatherZoneList>()) out.push_back(*world.get<WeatherZoneData>(e));
    return out;
  }
  // The slot must already exist. Call this again after each update instead of keeping the
  // reference, because an update may add components and move them.
  const CapturePointData& point(std::size_t slot) const {
    return *world.get<CapturePointData>(world.res<CapturePointList>()[slot]);
  }
  // Inserts both the marker and the state, because an outline update needs both: an entity with
  // the state alone is left untouched.
  Entity smoke_screen(std::uint32_t id, std::vector<Vector3> points) {
    const Entity e = entity_for_game_id(world, EntityId{id});
    world.insert(e, SmokeScreen{});
    world.insert(e, SmokeScreenState{std::move(points), 0, {}});
    return e;
  }
  // The player is filed under the ship's entity id, which is what the owners of a buff pickup
  // name. The ship id doubles as player id to keep the fixture short.
  void add_player(std::uint32_t ship, std::int64_t team) {
    PlayerSpec spec;
    spec.ship_entity = ship;
    spec.player_id = ship;
    spec.team_id = team;
    world.res_mut<BattlePlayers>().emplace(
        EntityId{ship}, std::make_shared<krev_replays::analyzer::ReplayPlayer>(player_state(spec), nullptr, 1));
  }
};

TEST(Zones, StateGivesTeamScoresAndMissionSettings) {
  ZoneBattle t;
  t.state(
      {{"missions",
        arg::dict({{"teamsScore", arg::array({arg::dict({{"score", arg::i32(40)}}), arg::i32(9),
                                              arg::dict({{"score", arg::i64(7)}}), arg::dict({}), arg::i32(3)})},
                   {"teamWinScore", arg::u16(1500)},
                   {"hold", arg::array({arg::dict({{"reward", arg::i8(4)},
                                                   {"period", arg::f32(2.5F)},
                                                   {"cpIndices", arg::array({arg::u8(0), arg::f32(1), arg::i32(2)})}}),
                                        arg::dict({{"reward", arg::i8(99)}})})}})}});
  // Scores keep their array index: the plain 9 in slot 1 and the empty dictionary in slot 3 both
  // count as 0, and both integer widths are read. The plain 3 at the end adds no entry.
  EXPECT_EQ(t.world.res<TeamScores>(), (TeamScores{{0, 40}, {1, 0}, {2, 7}, {3, 0}}));
  // The settings come from the first "hold" entry, so the reward is 4 and not 99. Its indices 0,
  // 1.0 and 2 become {0, 2}, because a float is not taken as an index.
  EXPECT_EQ(t.world.res<MissionSettingsState>().settings, (MissionSettings{{0, 2}, 1500, 4, 2.5F}));

  // A later state replaces the settings whole; missing values take their defaults.
  t.state({{"missions", arg::dict({{"hold", arg::array({arg::dict({{"period", arg::f64(9)}})})}})}});
  // The period falls back to 5.0 although 9 was sent, because it came as a Float64.
  EXPECT_EQ(t.world.res<MissionSettingsState>().settings, (MissionSettings{{}, 1000, 3, 5.0F}));
  // A state without "teamsScore" leaves the earlier scores alone, unlike the settings.
  EXPECT_EQ(t.world.res<TeamScores>().size(), 4U);
}

TEST(Zones, StateAddsOneWeatherZonePerName) {
  ZoneBattle t;
  t.state({{"weather", arg::dict({{"localWeather", arg::array({
                                                       weather_entry("fog", arg::vec2(1, 2), 40),
                                                       weather_entry("fog", arg::vec2(3, 4)),
                                                       weather_entry("rain", arg::vec3(1, 2, 3)),  // no position
                                                       weather_entry("hail", arg::array({arg::f32(5), arg::i32(6)})),
                                                       arg::dict({}),
                                                   })}})}});
  // The first "fog" wins with its radius of 40, and the second is dropped. A two-part position (1,
  // 2) becomes x and z with a height of 0. For "hail" the integer 6 is not read as a float, so z
  // stays 0 while x keeps its 5.
  EXPECT_EQ(t.weather(), (std::vector<WeatherZoneData>{{"fog", std::nullopt, GameParamId{}, Vector3{1, 0, 2}, 40},
                                                       {"hail", std::nullopt, GameParamId{}, Vector3{5, 0, 0}, 10}}));
  for (const Entity e : t.world.res<WeatherZoneList>()) EXPECT_TRUE(t.world.has<WeatherZone>(e));

  // Names are matched against zones from earlier states too, so this "fog" adds nothing, and
  // "hail" stays although the new state does not list it.
  t.state({{"weather", arg::dict({{"localWeather", arg::array({weather_entry("fog", arg::vec2(9, 9))})}})}});
  EXPECT_EQ(t.world.res<WeatherZoneList>().size(), 2U);
}

TEST(Zones, TeamScoreUpdatesGrowTheListUpToTheCap) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::zones"});
  ZoneBattle t;
  // Writing slot 3 of an empty list first fills slots 0 to 2 with zero scores.
  t.nest(kLogic, "state", Path{"missions", "teamsScore", std::uint64_t{3}}, nested::SetKey{"score", arg::i32(12)});
  EXPECT_EQ(t.world.res<TeamScores>(), (TeamScores{{0, 0}, {1, 0}, {2, 0}, {3, 12}}));
  // A float score and a key other than "score" are both ignored, so team 1 stays at 0.
  t.nest(kLogic, "state", Path{"missions", "teamsScore", std::uint64_t{1}}, nested::SetKey{"score", arg::f32(5)});
  t.nest(kLogic, "state", Path{"missions", "teamsScore", std::uint64_t{1}}, nested::SetKey{"points", arg::i32(5)});
  EXPECT_EQ(t.world.res<TeamScores>()[1].score, 0);

  const auto before = t.world.res<TeamScores>();
  // The cap itself is the first slot out of range. The largest 64-bit value catches a size
  // computed as slot + 1, which would wrap to 0 and slip under the cap.
  for (std::uint64_t slot : {std::uint64_t{kMaxTeams}, std::numeric_limits<std::uint64_t>::max()}) {
    t.nest(kLogic, "state", Path{"missions", "teamsScore", slot}, nested::SetKey{"score", arg::i32(1)});
  }
  EXPECT_EQ(t.world.res<TeamScores>(), before);
  // Two updates were refused, but they share one warning.
  ASSERT_EQ(logs.events().size(), 1U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);

  // A state with more teams than the cap keeps the first ones.
  t.state({{"missions", arg::dict({{"teamsScore", arg::array(std::vector<ArgValue>(
                                                      kMaxTeams + 3, arg::dict({{"score", arg::i32(2)}})))}})}});
  EXPECT_EQ(t.world.res<TeamScores>().size(), kMaxTeams);
  EXPECT_EQ(logs.events().size(), 1U);
}

TEST(Zones, DropDataNamesBuffsAndPickupsNameTheirTeams) {
  ZoneBattle t;
  // Zone 70 exists before its drop data arrives, while 71 is spawned only afterwards, so both
  // orders are covered.
  t.zone(70, props({{"type", arg::u32(3)}}));
  t.add_player(500, 1);
  const Path data{"drop", "data"};
  t.nest(kLogic, "state", data,
         nested::SetRange{0,
                          {arg::dict({{"zoneId", arg::u32(70)}, {"paramsId", arg::u64(900)}}),
                           arg::dict({{"zoneId", arg::u32(71)}, {"paramsId", arg::u32(901)}}),
                           arg::dict({{"zoneId", arg::u32(72)}, {"paramsId", arg::str("x")}})}});
  // Parameter ids are read from either unsigned width. The entry for zone 72 carries a string and
  // is left out.
  EXPECT_EQ(t.world.res<BuffZoneParams>(),
            (BuffZoneParams{{EntityId{70}, GameParamId{900}}, {EntityId{71}, GameParamId{901}}}));
  // Held by reference so that the lookup after zone 71 is spawned sees the new entry.
  const auto& index = t.world.res<GameEntityIndex>();
  EXPECT_EQ(t.world.get<BuffZoneData>(index.at(EntityId{70}))->params_id, GameParamId{900});
  // Drop data for an unknown zone is remembered by id but creates no entity.
  EXPECT_FALSE(index.contains(EntityId{71}));

  // A zone created after its drop data takes the buff from there.
  t.zone(71, props({{"type", arg::u32(3)}}));
  EXPECT_EQ(t.world.get<BuffZoneData>(index.at(EntityId{71}))->params_id, GameParamId{901});

  // Only the first entry gives a pickup: the string owner is skipped and ship 500 leads to team 1.
  // In the second, owner 404 has no player and the known 500 behind it is not used instead. The
  // last two have no owner array. The range starts at 5, yet the pickups are not padded to that
  // index.
  t.nest(kLogic, "state", Path{"drop", "picked"},
         nested::SetRange{
             5,
             {arg::dict({{"paramsId", arg::u64(900)}, {"owners", arg::array({arg::str("a"), arg::u32(500)})}}),
              arg::dict({{"paramsId", arg::u64(901)}, {"owners", arg::array({arg::u32(404), arg::u32(500)})}}),
              arg::dict({{"paramsId", arg::u64(902)}, {"owners", arg::u32(500)}}),
              arg::dict({{"paramsId", arg::u64(903)}})}},
         42.5F);
  EXPECT_EQ(t.world.res<BuffPickups>(), (BuffPickups{{900, 1, 42.5F}}));
}

TEST(Zones, LocalWeatherListUpdates) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::zones"});
  ZoneBattle t;
  const Path list{"weather", "localWeather"};
  // Setting slot 4 of an empty list creates five zones. The value is no dictionary, so slot 4
  // holds defaults just like the slots filled in before it.
  t.nest(kLogic, "state", list, nested::SetElement{4, arg::i32(1)});
  EXPECT_EQ(t.weather(), std::vector<WeatherZoneData>(5));

  // The range covers slots 1 to 3. The plain number in the middle still takes up slot 2, so "c"
  // lands in slot 3.
  t.nest(kLogic, "state", list,
         nested::SetRange{1, {weather_entry("a", arg::vec2(1, 1)), arg::i32(0), weather_entry("c", arg::vec2(3, 3))}});
  auto zones = t.weather();
  ASSERT_EQ(zones.size(), 5U);
  EXPECT_EQ(zones[1].name, "a");
  EXPECT_EQ(zones[2], WeatherZoneData{});
  EXPECT_EQ(zones[3].position, (Vector3{3, 0, 3}));

  // Both entities are noted before the removal, to show that slot 0 keeps its entity and the one
  // from slot 1 is destroyed, not just unlisted.
  const Entity kept = t.world.res<WeatherZoneList>()[0];
  const Entity gone = t.world.res<WeatherZoneList>()[1];
  // An end beyond the list is cut to its length, so slots 1 to 4 go.
  t.nest(kLogic, "state", list, nested::RemoveRange{1, 10});
  EXPECT_EQ(t.world.res<WeatherZoneList>(), (WeatherZoneList{kept}));
  EXPECT_FALSE(t.world.is_alive(gone));
  // An empty range removes nothing, and a key set on the list itself has no zone to apply to.
  t.nest(kLogic, "state", list, nested::RemoveRange{1, 1});
  t.nest(kLogic, "state", list, nested::SetKey{"name", arg::str("x")});
  EXPECT_EQ(t.world.res<WeatherZoneList>().size(), 1U);

  // Growth beyond the cap is refused, with one warning however often it comes.
  const auto max = std::numeric_limits<std::uint64_t>::max();
  t.nest(kLogic, "state", list, nested::SetElement{kMaxWeatherZones, arg::i32(1)});
  t.nest(kLogic, "state", list, nested::SetElement{max, arg::i32(1)});
  // The start plus two entries wraps round to 1 in 64 bits, so a plain sum would look like a list
  // that fits.
  t.nest(kLogic, "state", list, nested::SetRange{max, {arg::i32(1), arg::i32(2)}});
  // The first entry would fit and the second would not. The range is refused whole, so the size
  // stays at 1.
  t.nest(kLogic, "state", list, nested::SetRange{kMaxWeatherZones - 1, {arg::i32(1), arg::i32(2)}});
  EXPECT_EQ(t.world.res<WeatherZoneList>().size(), 1U);
  EXPECT_EQ(logs.events().size(), 1U);
  // The last slot below the cap is still allowed and fills the list exactly, with no further
  // warning.
  t.nest(kLogic, "state", list, nested::SetElement{kMaxWeatherZones - 1, arg::i32(1)});
  EXPECT_EQ(t.world.res<WeatherZoneList>().size(), kMaxWeatherZones);
  EXPECT_EQ(logs.events().size(), 1U);
}

TEST(Zones, RemovedWeatherZonesGiveUpTheirGameIds) {
  ZoneBattle t;
  // A weather zone spawned as an interactive zone joins the same list as those from the state, so
  // the range removal below reaches it at slot 0.
  t.zone(60, props({{"type", arg::u32(2)}, {"name", arg::str("fog")}}));
  t.nest(kLogic, "state", Path{"weather", "localWeather"}, nested::RemoveRange{0, 1});
  EXPECT_TRUE(t.world.res<WeatherZoneList>().empty());
  // The index entry must go with the entity, or game id 60 would still lead to a destroyed one.
  EXPECT_FALSE(t.world.res<GameEntityIndex>().contains(EntityId{60}));
  EXPECT_EQ(t.world.entity_count(), 0U);
}

TEST(Zones, LocalWeatherFieldUpdates) {
  ZoneBattle t;
  t.nest(kLogic, "state", Path{"weather", "localWeather"},
         nested::SetElement{0, weather_entry("fog", arg::vec2(1, 1))});
  struct Case {
    std::string key;
    ArgValue value;
  };
  // The changes are applied in order to one zone, so the final check sees their sum. A name may
  // come as bytes, here 'm' and 'i'. The string "13" is no parameter id and leaves 12 in place.
  const std::vector<Case> changes = {{"name", arg::array({arg::u8('m'), arg::u8('i')})},
                                     {"radius", arg::f32(80)},
                                     {"radius", arg::f64(99)},  // not a Float32: ignored
                                     {"position", arg::vec2(7, 8)},
                                     {"position", arg::vec3(1, 2, 3)},  // no position: ignored
                                     {"paramsId", arg::u32(12)},
                                     {"paramsId", arg::str("13")},
                                     {"colour", arg::u32(1)}};
  for (const Case& c : changes) {
    t.nest(kLogic, "state", Path{"weather", "localWeather", std::uint64_t{0}}, nested::SetKey{c.key, c.value});
  }
  // Slot 1 does not exist. Setting a key does not grow the weather list, whereas setting an
  // element does.
  t.nest(kLogic, "state", Path{"weather", "localWeather", std::uint64_t{1}}, nested::SetKey{"radius", arg::f32(1)});
  EXPECT_EQ(t.weather(), (std::vector<WeatherZoneData>{{"mi", std::nullopt, GameParamId{12}, Vector3{7, 0, 8}, 80}}));
}

TEST(Zones, ControlPointAndCaptureLogicFields) {
  ZoneBattle t;
  t.world.advance_tick();
  // The two empty dictionaries create capture points in slots 0 and 1. This must come before zone
  // 40, which then attaches to slot 1 through its index.
  spawn_battle_logic(t.world,
                     std::get<events::EntityCreate>(
                         ev::entity_create(kLogic, "BattleLogic",
                                           with_state({{"controlPoints", arg::array({arg::dict({}), arg::dict({})})}}))
                             .value),
                     1, t.battle.ingest_context());
  // An interactive capture point in slot 1, known by its zone id.
  t.zone(40, props({{"componentsState", arg::dict({{"controlPoint", arg::dict({{"index", arg::u8(1)}})},
                                                   {"captureLogic", arg::dict({})}})}}));
  // Addresses a capture point by its slot in the battle logic's state, while the next helper goes
  // through the game id of the zone.
  auto cp = [&](std::string key, ArgValue value) {
    t.nest(kLogic, "state", Path{"controlPoints", std::uint64_t{0}}, nested::SetKey{std::move(key), std::move(value)});
  };
  auto logic = [&](std::string key, ArgValue value) {
    t.nest(40, "componentsState", Path{"captureLogic"}, nested::SetKey{std::move(key), std::move(value)});
  };

  cp("teamId", arg::i8(1));
  cp("invaderTeam", arg::i8(0));
  cp("hasInvaders", arg::u8(1));
  cp("bothInside", arg::f32(1));  // not a flag: ignored
  cp("isEnabled", arg::u8(0));
  cp("progress", arg::i32(40));
  EXPECT_EQ(t.point(0).team_id, 1);
  EXPECT_EQ(t.point(0).invader_team, 0);
  EXPECT_TRUE(t.point(0).has_invaders);
  EXPECT_FALSE(t.point(0).both_inside);
  EXPECT_FALSE(t.point(0).is_enabled);
  // A single number fills the first progress value and leaves the second at 0. An integer is
  // accepted on this path.
  EXPECT_EQ(t.point(0).progress, (std::array<double, 2>{40.0, 0.0}));
  // In an array each value is read by itself, so the unreadable "x" gives 0 without spoiling the
  // 0.5.
  cp("progress", arg::array({arg::f32(0.5F), arg::str("x")}));
  EXPECT_EQ(t.point(0).progress, (std::array<double, 2>{0.5, 0.0}));

  // Noted beforehand, so the check holds whatever owner the point started with.
  const std::int64_t team = t.point(1).team_id;
  logic("teamId", arg::i8(1));  // names the invader, not the owner
  EXPECT_EQ(t.point(1).invader_team, 1);
  EXPECT_EQ(t.point(1).team_id, team);
  // This key and "teamId" write the same field, so the later one wins.
  logic("invaderTeamId", arg::i8(0));
  EXPECT_EQ(t.point(1).invader_team, 0);
  logic("progress", arg::f32(0.75F));
  logic("progress", arg::f64(0.1));  // not a Float32: ignored
  EXPECT_EQ(t.point(1).progress, (std::array<double, 2>{0.75, 0.0}));
  logic("bothInside", arg::u8(1));
  EXPECT_TRUE(t.point(1).both_inside);

  // Other paths, kinds and slots change nothing.
  const auto before = digest(t.world);
  // In turn: a path other than the capture logic, an element where a key is expected, an unknown
  // zone id, a slot beyond the two points and an unknown key.
  t.nest(40, "componentsState", Path{"controlPoint"}, nested::SetKey{"hasInvaders", arg::u8(1)});
  t.nest(40, "componentsState", Path{"captureLogic"}, nested::SetElement{0, arg::u8(1)});
  t.nest(41, "componentsState", Path{"captureLogic"}, nested::SetKey{"hasInvaders", arg::u8(1)});
  t.nest(kLogic, "state", Path{"controlPoints", std::uint64_t{5}}, nested::SetKey{"teamId", arg::i8(1)});
  t.nest(kLogic, "state", Path{"controlPoints", std::uint64_t{0}}, nested::SetKey{"radius", arg::f32(1)});
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

TEST(Zones, TeamIdPropertyOfCapturePointsOnly) {
  ZoneBattle t;
  // No battle logic is spawned here: the zone's own index is enough to create slot 0.
  t.zone(40, props({{"componentsState", arg::dict({{"controlPoint", arg::dict({{"index", arg::u8(0)}})}})}}));
  // This zone has a "teamId" too but is no capture point, so the update sent to it below must
  // change nothing.
  t.zone(70, props({{"type", arg::u32(3)}, {"teamId", arg::i8(0)}}));

  auto property = [&](std::uint32_t id, std::string name, ArgValue value) {
    t.world.advance_tick();
    ingest_zone_team_property(t.world,
                              std::get<events::EntityProperty>(ev::entity_property(id, std::move(name), value).value),
                              2, t.battle.ingest_context());
  };
  property(40, "teamId", arg::i8(1));
  EXPECT_EQ(t.point(0).team_id, 1);

  const auto before = digest(t.world);
  // In turn: a team given as a float, another property, a zone that is no capture point and an
  // unknown id.
  property(40, "teamId", arg::f32(0));
  property(40, "radius", arg::i8(0));
  property(70, "teamId", arg::i8(1));
  property(71, "teamId", arg::i8(1));
  EXPECT_EQ(changed_parts(before, digest(t.world)), std::vector<std::string>{});
}

TEST(Zones, SmokeScreenOutlineUpdates) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::zones"});
  ZoneBattle t;
  const Entity screen = t.smoke_screen(90, {});
  // Returns a copy read afresh on each call, so every check sees the state after the latest
  // update.
  auto points = [&] { return t.world.get<SmokeScreenState>(screen)->points; };

  // The path is empty because the property itself is the list. Starting at 2 pads slots 0 and 1
  // with the origin, and (5, 6) becomes x and z.
  t.nest(90, "points", {}, nested::SetRange{2, {arg::vec2(5, 6)}});
  EXPECT_EQ(points(), (std::vector<Vector3>{{0, 0, 0}, {0, 0, 0}, {5, 0, 6}}));

  // Three-part points are accepted here, unlike weather positions. An array with one integer in it
  // gives the origin as a whole, not a point with one part kept.
  t.nest(90, "points", {},
         nested::SetRange{0,
                          {arg::vec3(1, 2, 3), arg::str("x"), arg::array({arg::f32(7), arg::f32(8)}),
                           arg::array({arg::f32(1), arg::i32(2)})}});
  EXPECT_EQ(points(), (std::vector<Vector3>{{1, 2, 3}, {0, 0, 0}, {7, 0, 8}, {0, 0, 0}}));

  // The end is exclusive: slots 1 and 2 go, and the origin left behind is the old slot 3.
  t.nest(90, "points", {}, nested::RemoveRange{1, 3});
  EXPECT_EQ(points(), (std::vector<Vector3>{{1, 2, 3}, {0, 0, 0}}));
  // An end past the list is cut to its length, a start past it removes nothing, and setting a
  // single element is not supported for outlines.
  t.nest(90, "points", {}, nested::RemoveRange{1, 100});
  t.nest(90, "points", {}, nested::RemoveRange{5, 9});
  t.nest(90, "points", {}, nested::SetElement{0, arg::vec3(9, 9, 9)});
  EXPECT_EQ(points(), (std::vector<Vector3>{{1, 2, 3}}));

  // Growth beyond the cap is dropped, warned about once.
  t.nest(90, "points", {}, nested::SetRange{kMaxSmokePoints, {arg::vec2(1, 1)}});
  // Start plus one entry wraps to 0 in 64 bits, so the cap has to hold without trusting that sum.
  t.nest(90, "points", {}, nested::SetRange{std::numeric_limits<std::uint64_t>::max(), {arg::vec2(1, 1)}});
  EXPECT_EQ(points(), (std::vector<Vector3>{{1, 2, 3}}));
  EXPECT_EQ(logs.events().size(), 1U);
  t.nest(90, "points", {}, nested::SetRange{kMaxSmokePoints - 1, {arg::vec2(1, 1)}});
  EXPECT_EQ(points().size(), kMaxSmokePoints);

  // Only smoke screens have outlines.
  const Entity plain = entity_for_game_id(t.world, EntityId{91});
  // Has the state but lacks the SmokeScreen marker, so its outline must stay empty.
  t.world.insert(plain, SmokeScreenState{});
  t.nest(91, "points", {}, nested::SetRange{0, {arg::vec2(1, 1)}});
  t.nest(92, "points", {}, nested::SetRange{0, {arg::vec2(1, 1)}});
  EXPECT_TRUE(t.world.get<SmokeScreenState>(plain)->points.empty());
  // An update for an unknown id must not create an entity.
  EXPECT_FALSE(t.world.res<GameEntityIndex>().contains(EntityId{92}));
}

}  // namespace
}  // namespace krev_battle_world
