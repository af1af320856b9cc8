// Capture points, weather zones and buff zones as their creation events bring them.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/ingest/entities.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
using dovuzeruro::rpc::ControlPointType;

// This "type" value sends a zone to the weather list in these tests; capture_zone uses 1 for a
// capture point.
constexpr std::uint32_t kWeatherType = 2;
// A zone of this type ends as a buff zone, just like one that has no "type" at all.
constexpr std::uint32_t kResourceType = 3;

// Unwraps the event from the payload variant, so std::get throws if the helper ever yields another
// payload. The type name is the same for battle logic events too: the tests call the spawn
// functions themselves, so nothing here routes by that name.
events::EntityCreate create(std::uint32_t id, PropertyMap properties, Vector3 position = {}) {
  return std::get<events::EntityCreate>(
      ev::entity_create(id, "InteractiveZone", std::move(properties), position).value);
}

// A battle with one helper per creation step.
struct Zones : TestBattle {
  // Advances the tick before spawning, so that whatever the step writes belongs to a tick of its
  // own.
  void battle_logic(std::uint32_t id, PropertyMap properties) {
    world.advance_tick();
    spawn_battle_logic(world, create(id, std::move(properties)), 1.0F, battle.ingest_context());
  }
  // The position travels in the creation event rather than in the properties, which is why it is a
  // separate argument.
  void zone(std::uint32_t id, PropertyMap properties, Vector3 position = {}) {
    world.advance_tick();
    spawn_interactive_zone(world, create(id, std::move(properties), position), 1.0F, battle.ingest_context());
  }
  // The slot must be in the list and its entity must carry CapturePointData, because neither
  // lookup is checked before it is dereferenced.
  const CapturePointData& listed(std::size_t slot) {
    return *world.get<CapturePointData>(world.res<CapturePointList>()[slot]);
  }
};

// The points sit two levels deep, under "state" and then "controlPoints". Elements are plain
// ArgValues, so a test can also put in something that is no point.
PropertyMap state_with_points(std::vector<ArgValue> points) {
  return props({{"state", arg::dict({{"controlPoints", arg::array(std::move(points))}})}});
}

// An interactive capture point: "componentsState" with its control point and capture logic.
PropertyMap capture_zone(ArgValue index, std::vector<std::pair<std::string, ArgValue>> logic = {}) {
  // The index is a raw ArgValue so that tests can vary its integer type or pass a float. By
  // default "captureLogic" is present but empty, which leaves progress, invaders and the enabled
  // flag to their defaults.
  return props(
      {{"type", arg::u32(1)},
       {"teamId", arg::i8(1)},
       {"radius", arg::f32(50)},
       {"componentsState", arg::dict({{"controlPoint", arg::dict({{"index", std::move(index)}, {"type", arg::u8(2)}})},
                                      {"captureLogic", arg::dict(std::move(logic))}})}});
}

TEST(CapturePoints, BattleLogicListsItsControlPointsWithDenseIndices) {
  // Must exist before the spawn call, since the test later compares the complete list of messages
  // from this logger.
  qh_test::LogCapture logs({"krev_battle_world::ingest::entities"});
  Zones t;
  // Four elements give three points: the integer in second place is skipped, so the dictionaries
  // get the indices 0, 1 and 2 with no gap.
  t.battle_logic(5, state_with_points({
                        arg::dict({{"position", arg::vec2(10, 20)},
                                   {"radius", arg::f64(75.5)},
                                   {"teamId", arg::i64(0)},
                                   {"hasInvaders", arg::u8(1)},
                                   {"isEnabled", arg::str("no")},
                                   {"controlPointType", arg::u32(2)},
                                   {"progress", arg::array({arg::f32(0.25F), arg::i32(3)})}}),
                        arg::i32(7),  // not a point: takes no index
                        arg::dict({{"position", arg::vec3(1, 2, 3)}, {"controlPointType", arg::u32(9)}}),
                        arg::dict({}),
                    }));

  const std::vector<CapturePointData> points = t.battle.view().capture_points();
  ASSERT_EQ(points.size(), 3U);
  const CapturePointData& a = points[0];
  EXPECT_EQ(a.index, 0U);
  // A two-component position fills x and z, and the height becomes 0: (10, 20) turns into {10, 0,
  // 20}.
  EXPECT_EQ(a.position, (Vector3{10, 0, 20}));
  // 75.5 has an exact float value, so the narrowing from Float64 allows a plain equality check.
  EXPECT_EQ(a.radius, 75.5F);
  EXPECT_EQ(a.team_id, 0);
  // No "invaderTeam" was sent; -1 stands for no team, which keeps it apart from team 0 above.
  EXPECT_EQ(a.invader_team, -1);
  EXPECT_TRUE(a.has_invaders);
  EXPECT_FALSE(a.both_inside);
  EXPECT_TRUE(a.is_enabled);  // a value that is not an integer counts as enabled
  EXPECT_EQ(a.control_point_type, ControlPointType(ControlPointType::Base));
  // Each element is converted on its own, so a float and an integer may be mixed in one pair.
  EXPECT_EQ(a.progress, (std::array<double, 2>{0.25, 3.0}));

  EXPECT_EQ(points[1].index, 1U);
  EXPECT_FALSE(points[1].position.has_value());  // a Vector3 is no position here
  // 9 matches no known type and leaves the field empty, while the point itself is still listed.
  EXPECT_FALSE(points[1].control_point_type.has_value());
  EXPECT_EQ(points[1].team_id, -1);

  // Spells out what an empty dictionary reads as: no position or type, both teams -1, and enabled.
  // Only the index comes from the place in the list.
  CapturePointData empty;
  empty.index = 2;
  empty.team_id = -1;
  empty.invader_team = -1;
  empty.is_enabled = true;
  EXPECT_EQ(points[2], empty);

  // Points from the battle state are no game entities of their own, so they carry the marker
  // component but no GameId.
  for (const Entity e : t.world.res<CapturePointList>()) {
    EXPECT_TRUE(t.world.has<CapturePoint>(e));
    EXPECT_FALSE(t.world.has<GameId>(e));
  }
  // Comparing the whole list also shows that the skipped integer and the unknown type leave no
  // message here.
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"BattleLogic create (entity_id=5)"});
  EXPECT_EQ(logs.events()[0].level, spdlog::level::debug);
}

TEST(CapturePoints, ASecondBattleLogicAddsNoPointsButStillGivesItsState) {
  Zones t;
  t.battle_logic(5, state_with_points({arg::dict({}), arg::dict({})}));
  // A copy, not a reference: a reference would show the list after the second event and the
  // comparison would prove nothing.
  const CapturePointList before = t.world.res<CapturePointList>();

  PropertyMap again = state_with_points({arg::dict({})});
  // Adds the missions beside "controlPoints" in the same "state", so one event carries a part to
  // ignore and a part to apply.
  std::get<dovuzeruro::rpc::FixedDict>(again.at("state").value)
      .insert("missions", arg::dict({{"teamWinScore", arg::i32(700)}}));
  t.battle_logic(6, std::move(again));

  // Neither appended nor replaced: the two entities from the first battle logic stay in their
  // order.
  EXPECT_EQ(t.world.res<CapturePointList>(), before);
  ASSERT_TRUE(t.world.res<MissionSettingsState>().settings.has_value());
  // Refusing the points must not end the handling of the event early, or this score would be lost.
  EXPECT_EQ(t.world.res<MissionSettingsState>().settings->team_win_score, 700);
}

TEST(CapturePoints, AnInteractivePointTakesItsSlotBehindPlaceholders) {
  Zones t;
  // Index 2 arrives while the list is empty, so slots 0 and 1 have to be filled before the zone
  // can take its own.
  t.zone(40, capture_zone(arg::u8(2), {{"progress", arg::f32(0.5F)}, {"invaderTeam", arg::i8(0)}}),
         Vector3{100, 5, 200});

  const std::vector<CapturePointData> points = t.battle.view().capture_points();
  ASSERT_EQ(points.size(), 3U);
  // Placeholders differ from points read from an empty dictionary: team 0 instead of -1, and
  // disabled instead of enabled.
  for (std::uint64_t slot : {0U, 1U}) {
    EXPECT_EQ(points[slot].index, slot);
    EXPECT_EQ(points[slot].team_id, 0);
    EXPECT_FALSE(points[slot].is_enabled);
    EXPECT_FALSE(points[slot].position.has_value());
  }
  const CapturePointData& c = points[2];
  EXPECT_EQ(c.index, 2U);
  EXPECT_EQ(c.position, (Vector3{100, 5, 200}));  // the creation position, height kept
  EXPECT_EQ(c.team_id, 1);
  EXPECT_EQ(c.invader_team, 0);
  EXPECT_EQ(c.radius, 50.0F);
  // The single progress number of an interactive point goes into the first element; the second
  // stays 0.
  EXPECT_EQ(c.progress, (std::array<double, 2>{0.5, 0.0}));
  EXPECT_TRUE(c.is_enabled);
  EXPECT_EQ(c.control_point_type, ControlPointType(ControlPointType::Base));

  // The list holds the zone's own game entity, not a copy, so a lookup by game id and a lookup by
  // slot reach the same data. The zone reference keeps the slot number for the way back.
  const Entity zone = t.world.res<GameEntityIndex>().at(EntityId{40});
  EXPECT_EQ(t.world.res<CapturePointList>()[2], zone);
  EXPECT_EQ(t.world.res<ZoneRefMap>().at(EntityId{40}), (ZoneRef{ZoneRef::CapturePoint{2}}));
}

TEST(CapturePoints, AnInteractivePointDisplacesTheStatePointOfItsSlot) {
  Zones t;
  t.battle_logic(5, state_with_points({arg::dict({}), arg::dict({}), arg::dict({})}));
  // Remembered now, because after the zone arrives the list no longer leads to this entity.
  const Entity displaced = t.world.res<CapturePointList>()[0];

  t.zone(40, capture_zone(arg::i32(0), {{"progress", arg::f64(0.5)}}));

  // The slot is overwritten in place. Were the zone inserted instead, the size would be 4 and the
  // later points would no longer match their indices.
  ASSERT_EQ(t.world.res<CapturePointList>().size(), 3U);
  EXPECT_EQ(t.world.res<CapturePointList>()[0], t.world.res<GameEntityIndex>().at(EntityId{40}));
  EXPECT_EQ(t.listed(0).progress, (std::array<double, 2>{0.0, 0.0}));  // only a Float32 progress counts
  // The displaced entity loses only its place in the list; it still exists with its data.
  EXPECT_TRUE(t.world.has<CapturePointData>(displaced));
}

TEST(CapturePoints, IndicesBeyondTheCapAreDroppedWithOneWarning) {
  qh_test::LogCapture logs({"krev_battle_world::ingest::entities"});
  Zones t;
  // The cap itself is the first index refused, as valid indices run from 0 to the cap minus 1.
  t.zone(40, capture_zone(arg::u64(kMaxCapturePoints)));
  t.zone(41, capture_zone(arg::i64(-1)));  // reads as the largest index
  // The same value that -1 wraps to. Adding 1 to it to get a list size would give 0, so the check
  // has to come before such arithmetic.
  t.zone(42, capture_zone(arg::u64(std::numeric_limits<std::uint64_t>::max())));
  EXPECT_TRUE(t.world.res<CapturePointList>().empty());
  EXPECT_TRUE(t.world.res<ZoneRefMap>().empty());
  // The index is refused before anything is spawned, so no half-made entity stays behind.
  EXPECT_EQ(t.world.entity_count(), 0U);
  // Three zones were dropped, but only the first one warns.
  ASSERT_EQ(logs.events().size(), 1U);
  EXPECT_EQ(logs.events()[0].level, spdlog::level::warn);

  // The highest valid index is accepted and fills the list up to the cap with placeholders,
  // without a further warning.
  t.zone(43, capture_zone(arg::u64(kMaxCapturePoints - 1)));
  EXPECT_EQ(t.world.res<CapturePointList>().size(), kMaxCapturePoints);
  EXPECT_EQ(logs.events().size(), 1U);
}

TEST(CapturePoints, TheBattleLogicListsNoMorePointsThanTheCap) {
  Zones t;
  // Six points more than fit: the surplus is cut off and the list still holds as many as the cap
  // allows.
  t.battle_logic(5, state_with_points(std::vector<ArgValue>(kMaxCapturePoints + 6, arg::dict({}))));
  EXPECT_EQ(t.world.res<CapturePointList>().size(), kMaxCapturePoints);
}

TEST(CapturePoints, AnInteractiveWeatherZoneBindsAnUnboundZoneOfTheSameName) {
  Zones t;
  // The state gives a zone with a name, a position and parameters 77, but no game id. That makes
  // it unbound, and the zone event below can claim it.
  t.battle_logic(5,
                 props({{"state", arg::dict({{"weather", arg::dict({{"localWeather", arg::array({arg::dict({
                                                                                         {"name", arg::str("storm")},
                                                                                         {"position", arg::vec2(1, 2)},
                                                                                         {"paramsId", arg::u32(77)},
                                                                                     })})}})}})}}));
  ASSERT_EQ(t.world.res<WeatherZoneList>().size(), 1U);
  const Entity stateZone = t.world.res<WeatherZoneList>()[0];
  // Counted after the state zone exists, so any entity added by binding would show as a
  // difference.
  const std::size_t entities = t.world.entity_count();

  const PropertyMap storm =
      props({{"type", arg::u32(kWeatherType)}, {"name", arg::str("storm")}, {"radius", arg::f32(300)}});
  t.zone(60, storm, Vector3{5, 0, 6});
  EXPECT_EQ(t.world.entity_count(), entities);
  EXPECT_EQ(t.world.res<WeatherZoneList>().size(), 1U);
  EXPECT_EQ(t.world.res<GameEntityIndex>().at(EntityId{60}), stateZone);
  EXPECT_EQ(*t.world.get<GameId>(stateZone), GameId{EntityId{60}});  // as every indexed entity
  // Binding merges both sources: the parameters 77 stay from the state, while game id, position
  // and radius come from the zone event. The state position (1, 2) is replaced by {5, 0, 6}.
  EXPECT_EQ(*t.world.get<WeatherZoneData>(stateZone),
            (WeatherZoneData{"storm", EntityId{60}, GameParamId{77}, Vector3{5, 0, 6}, 300.0F}));

  // The name is bound now: the next zone of that name is a weather zone of its own.
  t.zone(61, storm, Vector3{7, 0, 8});
  ASSERT_EQ(t.world.res<WeatherZoneList>().size(), 2U);
  const Entity own = t.world.res<WeatherZoneList>()[1];
  EXPECT_EQ(t.world.res<GameEntityIndex>().at(EntityId{61}), own);
  EXPECT_TRUE(t.world.has<WeatherZone>(own));
  // No state zone is left to supply parameters, so they read as 0 and not as the 77 of the
  // namesake.
  EXPECT_EQ(*t.world.get<WeatherZoneData>(own),
            (WeatherZoneData{"storm", EntityId{61}, GameParamId{0}, Vector3{7, 0, 8}, 300.0F}));
}

TEST(CapturePoints, WeatherZoneNamesFromTextOrBytes) {
  struct Case {
    ArgValue name;
    std::string expected;
  };
  // Text and bytes fail differently. A bad byte in a String is replaced and the rest kept, but an
  // Array that is not UTF-8 as a whole gives an empty name. In the third case 0x100 + 'k' loses
  // its high bits and leaves 'k', and the string element adds nothing.
  const std::vector<Case> cases = {
      {arg::str("calm"), "calm"},
      {arg::str("a\xFF"
                "b"),
       "a\xEF\xBF\xBD"
       "b"},  // invalid bytes of a String become U+FFFD
      {arg::array({arg::u8('o'), arg::str("skipped"), arg::i32(0x100 + 'k')}), "ok"},  // low bytes
      {arg::array({arg::u8(0xC3)}), ""},                                               // bytes that are not UTF-8
      {arg::text("unicode"), ""},  // only a String or an Array names a zone
  };
  // Each case needs a new battle, so that zones of earlier cases cannot affect the list.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Zones t;
    t.zone(60, props({{"type", arg::u32(kWeatherType)}, {"name", cases[i].name}}));
    const auto& list = t.world.res<WeatherZoneList>();
    // The zone is listed even when its name comes out empty.
    ASSERT_EQ(list.size(), 1U) << i;
    EXPECT_EQ(t.world.get<WeatherZoneData>(list[0])->name, cases[i].expected) << i;
  }
}

TEST(CapturePoints, OtherZonesBecomeBuffZones) {
  Zones t;
  // Put in before zone 71 arrives, because the parameters are picked up by game id at creation.
  // Zone 70 has no entry and so gets none.
  t.world.res_mut<BuffZoneParams>().emplace(EntityId{71}, GameParamId{555});
  // The Float64 radius is ignored here and reads as 0, unlike that of a control point in the
  // battle state, which accepts one.
  t.zone(70, props({{"type", arg::u32(kResourceType)}, {"radius", arg::f64(9)}}), Vector3{1, 2, 3});
  // A "captureLogic" without a "controlPoint" does not make a capture point, yet its "isEnabled"
  // still counts: 0 disables the buff zone.
  t.zone(71, props({{"componentsState", arg::dict({{"captureLogic", arg::dict({{"isEnabled", arg::u8(0)}})}})},
                    {"teamId", arg::i32(1)},
                    {"radius", arg::f32(30)}}));
  // The type says capture point, but without a usable index there is no slot to take, so it falls
  // through to a buff zone.
  t.zone(72, capture_zone(arg::f32(1)));  // an index that is not an integer

  const auto& index = t.world.res<GameEntityIndex>();
  EXPECT_EQ(*t.world.get<BuffZoneData>(index.at(EntityId{70})),
            (BuffZoneData{std::nullopt, -1, EntityId{70}, Vector3{1, 2, 3}, 0.0F, true}));
  EXPECT_EQ(*t.world.get<BuffZoneData>(index.at(EntityId{71})),
            (BuffZoneData{GameParamId{555}, 1, EntityId{71}, Vector3{}, 30.0F, false}));
  EXPECT_TRUE(t.world.has<BuffZone>(index.at(EntityId{72})));
  for (std::uint32_t id : {70U, 71U, 72U}) {
    EXPECT_EQ(t.world.res<ZoneRefMap>().at(EntityId{id}), (ZoneRef{ZoneRef::BuffZone{}})) << id;
  }
  // The float index must not have created placeholders either.
  EXPECT_TRUE(t.world.res<CapturePointList>().empty());
}

}  // namespace
}  // namespace krev_battle_world
