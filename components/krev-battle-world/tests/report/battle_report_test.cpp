// Tests of the battle report built from a world.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bw_test/digest.hpp"
#include "dovuzeruro/gettext/catalog.hpp"
#include "report_fixture.hpp"

namespace report_test {
namespace {

using bw::report::BattleOutcome;
using bw::report::DeathRecord;
using bw::report::GameDuration;
using dovuzeruro::rpc::DeathReason;
using dovuzeruro::rpc::GameMode;
using dovuzeruro::rpc::GameType;

// Fills a battle's world by hand through the fixture, builds a report from it and checks what the
// report works out or copies: roster order, durations, outcome, deaths and kills, translated names
// and component lists. A report is a snapshot, so a test changes the world or metadata first and
// builds afterwards, and builds again to see a later change. Building also moves five lists out of
// the world. That is why the first and last tests compare digests of the world taken before and
// after.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Neither player has relation 0, so no recording player can be found. The lists are filled
// beforehand because a successful build would empty them. A build that moved them out before
// noticing the missing player would lose their data and show up in the digest.
TEST_F(ReportTest, FailsWithoutRecordingPlayerAndLeavesTheWorldAsItWas) {
  add_sailing_player({.vehicle = 11, .account = 1, .relation = 1});
  add_sailing_player({.vehicle = 12, .account = 2, .relation = 2});
  world().res_mut<bw::RibbonLog>().push_back({});
  world().res_mut<bw::BurningFlagChanges>().push_back({});
  bw::mark_entity_entered(world(), EntityId(11), 5);
  // Taken after the last setup step, so that the comparison below shows only what from_world did.
  const auto before = bw_test::digest(world());

  // Calls from_world directly because the fixture's report() expects success and would itself fail
  // the test.
  auto built = BattleReport::from_world(battle().battle);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().to_string(),
            "could not resolve the recording (self) player: replay carries no roster RPC (pre-0.9 format, e.g. "
            "build 8.5.1 / 0.8.5)");
  EXPECT_EQ(bw_test::changed_parts(before, bw_test::digest(world())), std::vector<std::string>{});
}

// Accounts sort as -3, 7, 7, 9, and the tie on 7 is settled by vehicle, 20 before 30. The result
// 40, 20, 30, 10 is neither the order of insertion nor plain vehicle order, so neither of those
// can pass by chance.
TEST_F(ReportTest, RosterIsSortedByAccountThenVehicleAndSelfIsTheRelationZeroEntry) {
  add_player({.vehicle = 30, .account = 7, .relation = 2});
  add_player({.vehicle = 20, .account = 7, .relation = 1});
  add_player({.vehicle = 40, .account = -3, .relation = 2});
  add_player({.vehicle = 10, .account = 9, .relation = 0, .name = "Self"});
  const auto r = report();
  std::vector<std::uint32_t> vehicles;
  for (const auto& p : r.players) vehicles.push_back(p->initial_state().entity_id.value());
  EXPECT_EQ(vehicles, (std::vector<std::uint32_t>{40, 20, 30, 10}));
  ASSERT_NE(r.self_player, nullptr);
  // Compares pointers: self_player must be the very object in the roster, not a second copy of it.
  EXPECT_EQ(r.self_player, r.players.back());
  EXPECT_EQ(r.self_player->initial_state().username, "Self");
}

struct DurationCase {
  // Clocks written into the match before each build; nullopt means that the moment never came.
  std::optional<float> start, result, end;
  // Expected results in seconds, where nullopt means that the duration cannot be told.
  std::optional<float> played, extra;
};

// The played time runs from the start to the result or, without a result, to the end: 900 - 60 =
// 840, but 905 - 60 = 845. The extra time runs from the result to the end, 905 - 900 = 5, and
// needs no start. It stays empty when the two clocks are equal.
TEST_F(ReportTest, DurationsFollowStartResultAndEnd) {
  add_player({.vehicle = 10, .account = 1, .relation = 0});
  const DurationCase cases[] = {
      {60.0F, 900.0F, 905.0F, 840.0F, 5.0F},
      {60.0F, std::nullopt, 905.0F, 845.0F, std::nullopt},
      {60.0F, 900.0F, std::nullopt, 840.0F, std::nullopt},  // cut off before the end arrived
      {60.0F, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, 900.0F, 905.0F, std::nullopt, 5.0F},
      {60.0F, 905.0F, 905.0F, 845.0F, std::nullopt},  // the end must come after the result
  };
  for (const auto& c : cases) {
    // All the cases share one world, so each assigns all three clocks, empty ones included.
    // Otherwise a value from the previous row would leak into this one.
    match().waiting_stage_clock = c.start;
    match().winner_known_clock = c.result;
    match().battle_end_clock = c.end;
    const auto r = report();
    EXPECT_EQ(r.battle_start_clock, c.start);
    EXPECT_EQ(r.played_duration, c.played) << c.start.value_or(-1) << " " << c.result.value_or(-1);
    EXPECT_EQ(r.extra_duration, c.extra) << c.start.value_or(-1) << " " << c.result.value_or(-1);
  }
}

struct OutcomeCase {
  bool ended;
  bw::MatchWinner winner;
  std::optional<BattleOutcome> outcome;
  // Compared only in rows that expect an outcome; 255 is the value when no team won.
  std::uint8_t winner_team;
};

// The recording team 0x102 and the winner 0x302 differ as whole numbers but share the low byte 2,
// so that row is a victory, reported as team 2. Winner 200 is not the recorder's team either, yet
// it counts as a draw rather than a defeat, and 200 is still reported.
TEST_F(ReportTest, OutcomeComparesTheWinnersLowByteWithTheRecordingTeam) {
  add_player({.vehicle = 10, .account = 1, .relation = 0, .team = 0x102});  // low byte 2
  const OutcomeCase cases[] = {
      {false, {bw::WinnerTeam{2}}, std::nullopt, 255},
      {true, {bw::WinnerUnknown{}}, std::nullopt, 255},
      {true, {bw::WinnerTeam{2}}, BattleOutcome::Victory, 2},
      {true, {bw::WinnerTeam{0x302}}, BattleOutcome::Victory, 2},
      {true, {bw::WinnerTeam{1}}, BattleOutcome::Defeat, 1},
      {true, {bw::WinnerNoWinner{}}, BattleOutcome::Draw, 255},
      {true, {bw::WinnerTeam{200}}, BattleOutcome::Draw, 200},
  };
  for (const auto& c : cases) {
    match().battle_ended = c.ended;
    match().winner = c.winner;
    const auto r = report();
    // The printed index tells which kind of winner the failing row held.
    EXPECT_EQ(r.outcome, c.outcome) << c.winner.value.index();
    EXPECT_EQ(r.outcome_code(), bw::report::outcome_code(c.outcome));
    if (c.outcome) {
      EXPECT_EQ(r.winner_team, c.winner_team);
    }
  }
  // The numeric codes are pinned here as literals, because the loop compares one call of
  // outcome_code with another and would not notice a changed number.
  EXPECT_EQ(bw::report::outcome_code(std::nullopt), 255);
  EXPECT_EQ(bw::report::outcome_code(BattleOutcome::Draw), 2);
}

// The test sets no start clock, and the expected times count from clock 30: the kill at 95.5 comes
// out as 65.5 seconds, written as 65 seconds and 500,000,000 nanoseconds. Times that cannot be
// expressed this way become zero instead of dropping the record.
TEST_F(ReportTest, DeathsAreTimedFromTheBattleStartAndTheFirstDeathCounts) {
  add_player({.vehicle = 10, .account = 1, .relation = 0});
  add_player({.vehicle = 20, .account = 2});
  add_death(20, 10, 95.5F, DeathReason::TORPEDO);
  add_death(20, 30, 120.0F);  // a second death of the same ship, by a killer outside the roster
  add_death(10, 20, 20.0F);
  // Victims 30 to 32 are not in the roster, but their deaths still count for killer 10. Only the
  // killer has to be a roster player, so 10 ends up with four kills, kept in log order.
  add_death(30, 10, kNaN);
  add_death(31, 10, -5.0F);
  add_death(32, 10, kInf);
  const auto r = report();

  // Death clocks keep the raw replay clock; only the times in the kill records are shifted to the
  // battle start.
  EXPECT_EQ(r.death_clocks.at(EntityId(20)), 95.5F);
  EXPECT_EQ(r.death_clocks.at(EntityId(10)), 20.0F);
  ASSERT_EQ(r.kills_by_player.size(), 2U);  // killer 30 is not in the roster
  const auto& by_self = r.kills_by_player.at(EntityId(10));
  ASSERT_EQ(by_self.size(), 4U);
  // The last member of the record is the killer, so every entry in this list repeats id 10 and
  // none names the victim.
  EXPECT_EQ(by_self[0], (DeathRecord{DeathReason::TORPEDO, GameDuration{65, 500'000'000}, EntityId(10)}));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(by_self[i].time, GameDuration{}) << i;  // NaN, negative, infinite
  EXPECT_EQ(r.kills_by_player.at(EntityId(20)).at(0).time, GameDuration{});             // clock 20 is before the start
}

// Kill lists are keyed by vehicle id. Keyed by player equality, the two ships would share one list
// of three kills.
TEST_F(ReportTest, PlayersThatCompareEqualKeepTheirOwnKillLists) {
  // Same account and realm: equal as player records, yet two ships with kills of their own.
  add_player({.vehicle = 10, .account = 5, .relation = 0});
  add_player({.vehicle = 11, .account = 5, .relation = 1});
  // Guards the premise: if the two records stopped comparing equal, the rest of the test would
  // prove nothing.
  ASSERT_TRUE(*world().res<bw::BattlePlayers>().at(EntityId(10)) == *world().res<bw::BattlePlayers>().at(EntityId(11)));
  add_death(20, 10, 40.0F);
  add_death(21, 11, 50.0F);
  add_death(22, 11, 60.0F);
  const auto r = report();
  ASSERT_EQ(r.kills_by_player.size(), 2U);
  EXPECT_EQ(r.kills_by_player.at(EntityId(10)).size(), 1U);
  EXPECT_EQ(r.kills_by_player.at(EntityId(11)).size(), 2U);
  // The accounts tie, so vehicle 11 sorts second and sits at position 1.
  EXPECT_EQ(r.player_for_vehicle(EntityId(11)), r.players.at(1));
  EXPECT_EQ(r.player_for_vehicle(EntityId(99)), nullptr);
}

// Ids without an entry, whether gaps such as 3, 4 and 6 or values past the end, become an unknown
// mode that keeps its number. The largest 32-bit value checks that an id is never used as an
// unchecked table index.
TEST_F(ReportTest, GameModeComesFromTheFixedTable) {
  const std::pair<std::uint32_t, GameMode> cases[] = {
      {0, GameMode::TEST},         {1, GameMode::STANDART},
      {2, GameMode::SINGLEBASE},   {3, GameMode::unknown(3)},
      {4, GameMode::unknown(4)},   {6, GameMode::unknown(6)},
      {7, GameMode::DOMINATION},   {31, GameMode::RESPAWNS_SECTORS},
      {32, GameMode::unknown(32)}, {4294967295U, GameMode::unknown(4294967295U)},
  };
  for (const auto& [id, mode] : cases) EXPECT_EQ(bw::report::game_mode_from_metadata(id), mode) << id;
}

TEST_F(ReportTest, MetadataValuesAndTranslatedNames) {
  add_player({.vehicle = 10, .account = 1, .relation = 0});
  battle().meta.gameMode = 7;
  battle().meta.duration = 1200;
  battle().meta.matchGroup = "pvp";
  battle().meta.mapName = "spaces/10_ñorth";
  battle().meta.scenario = "Domination";
  match().arena_id = 77;
  // A map is looked up as IDS_ plus its name in upper case, and a scenario as IDS_SCENARIO_ plus
  // its name. The upper-casing has to reach beyond ASCII, since ñ must become Ñ for the map's key
  // to match.
  battle().provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map(
      {{"IDS_SPACES/10_ÑORTH", "North Passage"}, {"IDS_SCENARIO_DOMINATION", "IDS_SCENARIO_DOMINATION"}}));
  auto r = report();
  EXPECT_EQ(r.map_name, "North Passage");
  EXPECT_EQ(r.scenario_name, "Domination");  // a catalogue entry equal to its key is no text
  EXPECT_EQ(r.game_mode, GameMode::DOMINATION);
  EXPECT_EQ(r.game_type, GameType::RandomBattle);
  EXPECT_EQ(r.match_group, "pvp");
  EXPECT_EQ(r.max_duration, 1200);
  EXPECT_EQ(r.arena_id, 77U);
  EXPECT_EQ(r.game_version, (krev_core::GameVersion{0, 12, 3, 0}));

  // Second round with the optional values gone: the report is still built, an absent arena id
  // reads as 0, and a map without a translation keeps its raw name.
  battle().meta.gameType.reset();
  battle().meta.matchGroup.reset();
  battle().meta.mapName = "no_text";
  match().arena_id.reset();
  r = report();
  EXPECT_EQ(r.map_name, "no_text");
  EXPECT_EQ(r.game_type, GameType::from_str(""));
  EXPECT_EQ(r.match_group, "");
  EXPECT_EQ(r.arena_id, 0U);
}

TEST_F(ReportTest, CopiesWorldListsAndComponents) {
  add_player({.vehicle = 10, .account = 1, .relation = 0});
  auto& w = world();
  w.res_mut<bw::GameChat>().push_back({.clock = 3, .text = "hi"});
  w.res_mut<bw::BuffPickups>().push_back({.params_id = 5, .team_id = 1, .clock = 9});
  w.res_mut<bw::TeamScores>() = {{0, 300}, {1, 450}};
  w.res_mut<bw::SelfPlayerStats>().damage_stats[{}] = {.count = 2, .amount = 80};
  w.res_mut<bw::BurningFlagsSeen>().value = true;

  const auto point0 = w.spawn(bw::CapturePointData{.index = 0, .team_id = 1});
  const auto point1 = w.spawn(bw::CapturePointData{.index = 1});
  const auto point2 = w.spawn(bw::CapturePoint{});  // no data yet
  w.res_mut<bw::CapturePointList>() = {point0, point1, point2};
  // Despawned after being listed, so the list keeps a handle to a dead entity. The report has to
  // cope with that as well as with a live entity that carries no data.
  w.despawn(point1);

  const auto building = vehicle_entity(500);
  w.insert(building, bw::BuildingState{.team_id = 1});
  w.insert(vehicle_entity(10), bw::Division{.id = 77, .letter = U'B'});
  w.insert(vehicle_entity(600), bw::BuffZoneData{.team_id = 0, .radius = 30});
  w.insert(vehicle_entity(10), bw::Consumables{.uses = {{.clock = 12}}});
  w.insert(vehicle_entity(11), bw::Consumables{});  // no uses: left out
  const auto zone_a = w.spawn(bw::WeatherZoneData{.name = "a"});
  const auto zone_gone = w.spawn(bw::WeatherZoneData{.name = "gone"});
  const auto zone_bare = w.spawn(bw::WeatherZone{});
  // Of these three only zone_a is both alive and has data. Unlike capture points, the other two
  // are dropped without leaving a gap, because a weather zone's position in the report carries no
  // index.
  w.res_mut<bw::WeatherZoneList>() = {zone_a, zone_gone, zone_bare};
  w.despawn(zone_gone);

  const auto r = report();
  ASSERT_EQ(r.game_chat.size(), 1U);
  EXPECT_EQ(r.game_chat[0].text, "hi");
  EXPECT_EQ(r.drop_pickups, (std::vector<bw::DropPickup>{{5, 1, 9}}));
  EXPECT_EQ(r.team_scores, (std::vector<bw::TeamScore>{{0, 300}, {1, 450}}));
  ASSERT_EQ(r.damage_stats.size(), 1U);
  EXPECT_EQ(r.damage_stats[0].amount, 80);
  EXPECT_TRUE(r.burning_flags_observed);

  ASSERT_EQ(r.capture_points.size(), 3U);  // positions stay the capture point indices
  EXPECT_EQ(r.capture_points[0]->team_id, 1);
  EXPECT_FALSE(r.capture_points[1].has_value());
  EXPECT_FALSE(r.capture_points[2].has_value());

  ASSERT_EQ(r.buildings.size(), 1U);
  EXPECT_EQ(r.buildings[0].first, EntityId(500));
  EXPECT_EQ(r.divisions, (std::map<EntityId, char32_t>{{EntityId(10), U'B'}}));
  ASSERT_EQ(r.buff_zones.size(), 1U);
  EXPECT_EQ(r.buff_zones.at(EntityId(600)).radius, 30);
  ASSERT_EQ(r.consumable_activations.size(), 1U);
  EXPECT_EQ(r.consumable_activations.at(EntityId(10)).at(0).clock, 12);
  ASSERT_EQ(r.weather_zones.size(), 1U);
  EXPECT_EQ(r.weather_zones[0].name, "a");
}

// Five lists are moved because they are handed over to the report, while chat, kills and the rest
// are copied. For a given world, only the first report therefore carries the moved lists.
TEST_F(ReportTest, MovesTheReadersListsOutOfTheWorldAndCopiesTheRest) {
  add_sailing_player({.vehicle = 10, .account = 1, .relation = 0});
  auto& w = world();
  w.res_mut<bw::BurningFlagChanges>().push_back({EntityId(10), 4, 0, 1});
  w.res_mut<bw::RibbonLog>().push_back({.count = 1, .clock = 5});
  w.res_mut<bw::ShotKillLog>().push_back({.clock = 6});
  w.res_mut<bw::SalvoLog>().push_back({.clock = 7});
  bw::mark_entity_entered(w, EntityId(10), 2);
  w.res_mut<bw::GameChat>().push_back({.text = "kept"});
  add_death(10, 11, 50);
  const auto before = bw_test::digest(w);

  const auto first = report();
  EXPECT_EQ(first.burn_changes.size(), 1U);
  EXPECT_EQ(first.ribbons.size(), 1U);
  EXPECT_EQ(first.hits.size(), 1U);
  EXPECT_EQ(first.shots.size(), 1U);
  EXPECT_EQ(first.presence.intervals.at(EntityId(10)).size(), 1U);
  EXPECT_EQ(bw_test::changed_parts(before, bw_test::digest(w)),
            (std::vector<std::string>{"BurningFlagChanges", "RibbonLog", "EntityPresence", "ShotKillLog", "SalvoLog"}));
  EXPECT_TRUE(w.res<bw::RibbonLog>().empty());
  // Presence is emptied as a whole: its last_seen record goes together with the intervals.
  EXPECT_TRUE(w.res<bw::EntityPresence>().last_seen.empty());

  // A second build still succeeds. The moved lists are empty in it, while chat and deaths appear
  // again because the world kept them.
  const auto second = report();
  EXPECT_TRUE(second.burn_changes.empty());
  EXPECT_TRUE(second.ribbons.empty());
  EXPECT_TRUE(second.hits.empty());
  EXPECT_TRUE(second.shots.empty());
  EXPECT_TRUE(second.presence.intervals.empty());
  EXPECT_EQ(second.game_chat.size(), 1U);
  EXPECT_EQ(second.death_clocks.size(), 1U);
}

}  // namespace
}  // namespace report_test
