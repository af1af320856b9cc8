// The timeline collector against a small world whose state each test sets between ticks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_replay_insights/timeline/collector.hpp"

namespace {

namespace bw = krev_battle_world;
namespace ra = krev_replays::analyzer;
using namespace krev_replay_insights::timeline;

// The tests change the world through these helpers and then tick the collector with a clock of
// their choice. The collector compares each tick with what it saw before, so the order of changes
// and ticks is part of each test.
struct CollectorTest : ::testing::Test {
  bw_test::TestBattle t;
  // Declared after the battle because its initialiser uses the battle's provider, and members are
  // initialised in order of declaration.
  TimelineCollector collector{*t.provider};

  // A player on `team` sailing ship entity `id`; relation 0 is the recording player.
  bw::Entity add_ship(std::uint32_t id, const std::string& name, std::int64_t team, std::uint32_t relation,
                      float health, float max_health = 40000) {
    // A ship needs three things to be complete here: a player under its entity id, a spawned
    // entity with its vehicle state, and an index entry that leads from the id to that entity.
    bw_test::PlayerSpec spec;
    spec.ship_entity = id;
    spec.name = name;
    spec.team_id = team;
    t.world.res_mut<bw::BattlePlayers>().insert_or_assign(
        bw::EntityId{id}, std::make_shared<ra::ReplayPlayer>(bw_test::player_state(spec), nullptr, relation));
    ra::VehicleProps props;
    props.health = health;
    props.max_health = max_health;
    // The team is stored twice, in the player's state and in the vehicle's properties, where it
    // has to fit into eight bits.
    props.team_id = static_cast<std::int8_t>(team);
    const bw::Entity entity = t.world.spawn(bw::GameId{bw::EntityId{id}}, bw::VehicleState{props});
    t.world.res_mut<bw::GameEntityIndex>().insert_or_assign(bw::EntityId{id}, entity);
    return entity;
  }
  // The alive flag is written on every call, so passing the health alone also brings a sunken ship
  // back.
  void set_health(bw::Entity ship, float health, bool alive = true) {
    auto* state = t.world.get_mut<bw::VehicleState>(ship);
    state->props.health = health;
    state->props.alive = alive;
  }
  bw::Entity add_point(bw::CapturePointData data) {
    // Taken before the push, so the index equals the point's position in the list. Any index the
    // caller set is overwritten; the first point gets 0 and is labelled A.
    data.index = t.world.res<bw::CapturePointList>().size();
    const bw::Entity entity = t.world.spawn(std::move(data));
    t.world.res_mut<bw::CapturePointList>().push_back(entity);
    return entity;
  }
  bw::CapturePointData& point(bw::Entity entity) { return *t.world.get_mut<bw::CapturePointData>(entity); }
  void tick(float c) { collector.tick(c, t.battle.view()); }
  std::vector<TimelineEventKind> kinds() const {
    std::vector<TimelineEventKind> out;
    for (const auto& e : collector.events()) out.push_back(e.kind());
    return out;
  }
};

// The loss is a share of the maximum health, 40000 here, not of the health before. From 30000 to
// 20000 is 10000 / 40000 = 0.25, which is not more than a quarter.
TEST_F(CollectorTest, HeavyHealthLossNeedsMoreThanAQuarterOverThreeSeconds) {
  const bw::Entity ship = add_ship(10, "skipper", 0, 0, 30000);
  tick(10);  // first sample
  set_health(ship, 20000);
  tick(12);  // too soon: the sample stays
  EXPECT_TRUE(collector.events().empty());
  tick(13);  // exactly a quarter lost: no event, new sample (13, 20000)
  EXPECT_TRUE(collector.events().empty());
  set_health(ship, 9000);
  // Exactly three seconds after the sample at 13, which is long enough. The loss is (20000 - 9000)
  // / 40000 = 0.275, so this one is reported.
  tick(16);
  ASSERT_EQ(collector.events().size(), 1U);
  const auto& lost = std::get<events::HealthLost>(collector.events()[0].detail);
  EXPECT_FLOAT_EQ(lost.loss, 0.275F);
  EXPECT_EQ(lost.previous_health, 20000);
  EXPECT_EQ(lost.health, 9000);
  EXPECT_EQ(lost.player_name, "skipper");
  EXPECT_EQ(collector.events()[0].time, 16);
}

// An unknown killer still gives an event, with empty killer fields, while an unknown victim gives
// none. Three kills therefore leave two events.
TEST_F(CollectorTest, DeathsOfKnownPlayersOnceEach) {
  add_ship(10, "skipper", 0, 0, 30000);
  add_ship(11, "gunner", 1, 2, 30000);
  tick(5);
  auto& kills = t.world.res_mut<bw::KillLog>();
  kills.push_back({.clock = 40, .killer = bw::EntityId{11}, .victim = bw::EntityId{10}});
  kills.push_back({.clock = 41, .killer = bw::EntityId{77}, .victim = bw::EntityId{11}});  // unknown killer
  kills.push_back({.clock = 42, .killer = bw::EntityId{10}, .victim = bw::EntityId{78}});  // unknown victim: skipped for good
  tick(45);
  // The kill log still holds the same three entries, so this tick shows that none is reported
  // twice.
  tick(46);
  ASSERT_EQ(collector.events().size(), 2U);
  const auto& first = std::get<events::Death>(collector.events()[0].detail);
  EXPECT_EQ(first.victim_player, "skipper");
  EXPECT_EQ(first.killer_player, "gunner");
  // The event carries the clock of the kill, 40, and not that of the tick at 45 that found it.
  EXPECT_EQ(collector.events()[0].time, 40);
  const auto& second = std::get<events::Death>(collector.events()[1].detail);
  EXPECT_EQ(second.victim_player, "gunner");
  EXPECT_TRUE(second.killer_ship.empty() && second.killer_player.empty());
  EXPECT_EQ(second.victim_team, 1U);
}

// Changes are reported by comparing a point with its state at the previous tick. Contesting counts
// even at first sight, but an owner already present then does not count as a flip.
TEST_F(CollectorTest, CapturePointChanges) {
  const bw::Entity a = add_point({.team_id = 0, .invader_team = -1, .both_inside = true, .is_enabled = true});
  const bw::Entity b = add_point({.team_id = -1, .invader_team = -1, .is_enabled = true});
  tick(5);  // a: contested at once, owned at first sight gives no flip
  ASSERT_EQ(kinds(), std::vector{TimelineEventKind::CapContested});
  EXPECT_EQ(std::get<events::CapContested>(collector.events()[0].detail).label, "A");

  // The invading teams set here stay set through the later ticks without further capture events,
  // so a capture is reported when it begins and not on each tick.
  point(a).both_inside = false;
  point(a).invader_team = 1;
  point(b).invader_team = 0;
  tick(6);
  point(a).team_id = 1;
  point(b).team_id = 0;
  tick(7);
  point(a).team_id = -1;  // losing the owner gives nothing
  tick(8);
  // Taking a point that nobody holds is a flip as well. With it the events are 1 contested, 2
  // being captured and 3 flipped, six in all.
  point(a).team_id = 0;
  tick(9);
  const std::vector<TimelineEventKind> expected{
      TimelineEventKind::CapContested, TimelineEventKind::CapBeingCaptured, TimelineEventKind::CapBeingCaptured,
      TimelineEventKind::CapFlipped,   TimelineEventKind::CapFlipped,       TimelineEventKind::CapFlipped};
  EXPECT_EQ(kinds(), expected);
  const auto& last = std::get<events::CapFlipped>(collector.events().back().detail);
  EXPECT_EQ(last.label, "A");
  EXPECT_EQ(last.new_owner_team, 0U);
  EXPECT_EQ(collector.events().back().time, 9);
}

// This is the first point of its list, which would be labelled A if it were not a base.
TEST_F(CollectorTest, BasesAreLabelledWithAFlag) {
  add_point({.control_point_type = dovuzeruro::rpc::ControlPointType(dovuzeruro::rpc::ControlPointTypeKind::Base),
             .team_id = -1, .invader_team = -1, .both_inside = true});
  tick(5);
  ASSERT_EQ(collector.events().size(), 1U);
  EXPECT_EQ(std::get<events::CapContested>(collector.events()[0].detail).label, "\u2691");
}

// Both uses, at 6 and 6.5, fall between the ticks at 5 and 7 and give one event. The tick at 8
// sees the same list and must add nothing.
TEST_F(CollectorTest, RadarActivationsWithinOneTickGiveOneEvent) {
  const bw::Entity ship = add_ship(10, "skipper", 0, 0, 30000);
  tick(5);
  const auto radar = dovuzeruro::rpc::ConsumableType(dovuzeruro::rpc::ConsumableTypeKind::rls);
  bw::Consumables consumables;
  consumables.uses = {{radar, {}, 6, 20}, {radar, {}, 6.5F, 20}};
  t.world.insert(ship, consumables);
  tick(7);
  tick(8);
  EXPECT_EQ(kinds(), std::vector{TimelineEventKind::Radar});
}

// The recording player is on team 1, so the result has to follow that player's side and not the
// team number. The checks run at 3, 6 and 9; a gap of exactly three seconds is enough.
TEST_F(CollectorTest, AdvantageFromTheRecordingPlayersSide) {
  add_ship(10, "self", 1, 0, 30000);
  const bw::Entity enemy = add_ship(11, "enemy", 0, 2, 30000);
  tick(3);  // even: nothing
  EXPECT_TRUE(collector.events().empty());
  // Losing 30000 of 40000 is also a heavy health loss, which is why the advantage events are
  // picked out of the list below.
  set_health(enemy, 0, false);
  tick(5);  // less than three seconds since the last check
  EXPECT_TRUE(collector.events().empty());
  tick(6);
  set_health(enemy, 30000, true);
  tick(9);
  std::vector<events::Advantage> changes;  // the sinking is also a health loss
  for (const auto& e : collector.events()) {
    if (const auto* change = std::get_if<events::Advantage>(&e.detail)) changes.push_back(*change);
  }
  const std::vector<events::Advantage> expected{{"Absolute advantage gained", true}, {"Absolute advantage lost", false}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(collector.self_team(), 1U);
}

// A packet is announced before it is applied, so the world still shows the state at the previous
// clock. The tick for 4 therefore runs when the first packet at 5 arrives, and its event is
// stamped 4.
TEST_F(CollectorTest, TicksOncePerDistinctClockBeforeItsSuccessor) {
  const bw::Entity a = add_point({.team_id = -1, .invader_team = -1});
  const auto before = [&](float clock, float previous) {
    collector.before_packet(bw_test::packet_at(clock), previous, t.battle.view());
  };
  point(a).both_inside = true;
  before(4, 0);  // the world after clock 0 is never ticked
  before(4, 4);  // same clock
  EXPECT_TRUE(collector.events().empty());
  before(5, 4);  // the world as it stood at 4
  // Had the tick for 4 been left until this second packet at 5, the contest would already be gone
  // and no event would appear.
  point(a).both_inside = false;
  before(5, 5);
  ASSERT_EQ(collector.events().size(), 1U);
  EXPECT_EQ(collector.events()[0].time, 4);
}

// The step to 29999.95 is a move of 0.05 and is left out, the one to 29000 is recorded at clock 3,
// and an unchanged health at 4 adds nothing.
TEST_F(CollectorTest, HealthHistoryRecordsMovesAboveATenth) {
  const bw::Entity ship = add_ship(10, "skipper", 0, 0, 30000);
  const auto after = [&](float clock) { collector.after_packet(bw_test::packet_at(clock), 0, t.battle.view()); };
  after(1);
  set_health(ship, 29999.95F);
  after(2);
  set_health(ship, 29000);
  after(3);
  after(4);
  const auto histories = collector.take_health_histories();
  const std::vector<std::pair<float, float>> expected{{1, 30000}, {3, 29000}};
  EXPECT_EQ(histories.at(bw::EntityId{10}), expected);
}

// Event times are raw clocks until the end, when the battle start is subtracted. The contest at 20
// would become 20 - 30 = -10 and is held at 0; the disconnection at 100.5 becomes 70.5.
TEST_F(CollectorTest, FinishAddsDisconnectionsAndShiftsToTheBattleStart) {
  add_ship(10, "skipper", 0, 0, 30000);
  add_ship(11, "quitter", 1, 2, 30000);
  add_ship(12, "sunk", 1, 2, 30000);
  const auto& players = t.world.res<bw::BattlePlayers>();
  // The table is read-only here, but it holds shared pointers, so the players themselves can still
  // be changed.
  players.at(bw::EntityId{11})->update_connection_changes([](auto& changes) {
    changes.push_back({{100, 500'000'000}, ra::ConnectionChangeKind::Disconnected, false});
  });
  // The last field is true for this change, and it must give no event, unlike the one above.
  players.at(bw::EntityId{12})->update_connection_changes([](auto& changes) {
    changes.push_back({{90, 0}, ra::ConnectionChangeKind::Disconnected, true});
  });
  add_point({.team_id = -1, .invader_team = -1, .both_inside = true});
  tick(20);  // stamped before the battle start
  // Set only after the tick at 20, so the contest was recorded before the battle start was known
  // and has to be shifted later.
  t.world.res_mut<bw::MatchState>().waiting_stage_clock = 30;
  t.world.res_mut<bw::MatchState>().battle_end_clock = 700;
  collector.after_packet(bw_test::packet_at(20), 0, t.battle.view());
  collector.finish(t.battle.view());

  // Taken first, because finishing the timeline below moves from the collector. One packet was
  // enough to start a history for each of the three ships.
  const auto histories = collector.take_health_histories();
  EXPECT_EQ(histories.size(), 3U);
  const Timeline timeline = std::move(collector).finish_timeline();
  ASSERT_EQ(timeline.events.size(), 2U);
  EXPECT_EQ(timeline.events[0].time, 0);
  EXPECT_EQ(timeline.events[0].kind(), TimelineEventKind::CapContested);
  EXPECT_FLOAT_EQ(timeline.events[1].time, 70.5F);
  EXPECT_EQ(std::get<events::PlayerDisconnected>(timeline.events[1].detail).player_name, "quitter");
  // The start and end clocks themselves stay raw, 30 and 700; only the events are shifted.
  EXPECT_EQ(timeline.battle_start_clock, 30);
  EXPECT_EQ(timeline.battle_end_clock, 700);
  EXPECT_EQ(timeline.self_team, 0U);
}

}  // namespace
