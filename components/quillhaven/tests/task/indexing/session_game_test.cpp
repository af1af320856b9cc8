/*
 * Checks how one battle becomes a statistics record for the recording player, the entry whose
 * relation is 0 in both the metadata's vehicles and the results' players. The hand-made tests
 * build a Fixture, alter the part under test and pass its inputs() to per_game_stat, which gives
 * an empty result when the results or either self entry is absent. The last test goes through
 * game_stat_from_replay instead, where the order matters: open the sample, parse it, then read the
 * record under the replay's lock.
 */
#include "quillhaven/task/indexing/session_game.hpp"

#include "../replay_parser/sample_build.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::task::indexing;
namespace br = krev_replay_insights::battle_report;

struct Fixture {
  krev_replays::ReplayMeta meta;
  br::BattleResultsReport results;
  // The returned inputs point into this Fixture, so it must outlive them. Changes made to meta or
  // results after the call are still seen through those pointers.
  SessionGameInputs inputs() {
    SessionGameInputs in;
    in.meta = &meta;
    in.results = &results;
    // Each lookup knows a single key and gives nullopt for the rest, so a test reaches the
    // unknown-ship path just by changing an id.
    in.ship_name = [](std::uint64_t id) -> std::optional<std::string> {
      if (id == 4001) return "Harrow";
      return std::nullopt;
    };
    in.achievement_id = [](std::string_view name) -> std::optional<std::uint64_t> {
      if (name == "PCEA001") return 77;
      return std::nullopt;
    };
    return in;
  }
  Fixture() {
    meta.dateTime = "31.12.2024 18:05:09";
    meta.matchGroup = "pvp";
    // The ally comes first here and in results.players. Code that took the first entry instead of
    // matching relation 0 would report ship 4002 and player 11 rather than 4001 and 10.
    meta.vehicles = {{"Ally", 4002, 11, 1}, {"Me", 4001, 10, 0}};
    br::PlayerResultRow ally;
    ally.relation = 1;
    br::PlayerResultRow self;
    self.relation = 0;
    self.division_id = 3;
    // The values all differ, so two swapped fields show up in the checks: raw_exp 1800 must arrive
    // as raw_xp and exp 1200 as base_xp.
    br::ServerResults figures;
    figures.damage = 51000;
    figures.scouting_damage = 12000;
    figures.ships_killed = 2;
    figures.raw_exp = 1800;
    figures.exp = 1200;
    self.server_results = figures;
    self.achievements = {{"PCEA001", "First Blood", "Destroy the first ship", "FIRST_BLOOD", 1}};
    results.players = {ally, self};
    results.outcome = br::BattleOutcome::Defeat;
  }
};

TEST(SessionGame, TheRecordingPlayersFiguresShipAndKey) {
  Fixture f;
  const auto game = per_game_stat(f.inputs());
  ASSERT_TRUE(game);
  EXPECT_EQ(game->ship_name, "Harrow");
  EXPECT_EQ(game->ship_id, 4001U);
  EXPECT_EQ(game->player_id, 10);
  EXPECT_EQ(game->game_time, "31.12.2024 18:05:09");
  // The day-first date is turned into year-month-day, so that comparing keys as text also orders
  // games by time. As written, "31.12.2024" would sort after "01.01.2025".
  EXPECT_EQ(game->sort_key, "2024-12-31 18:05:09");
  EXPECT_EQ(game->match_group, "pvp");
  EXPECT_EQ(game->damage, 51000U);
  EXPECT_EQ(game->spotting_damage, 12000U);
  EXPECT_EQ(game->frags, 2);
  EXPECT_EQ(game->raw_xp, 1800);
  EXPECT_EQ(game->base_xp, 1200);
  // True because the self row carries a division_id, here 3; the ally row has none.
  EXPECT_TRUE(game->is_div);
  ASSERT_EQ(game->achievements.size(), 1U);
  EXPECT_EQ(game->achievements[0], (quillhaven::state::tabs::stats::SerializableAchievement{
                                       77, "First Blood", "Destroy the first ship", "FIRST_BLOOD", 1}));
  // No battle report: the results' outcome decides.
  EXPECT_TRUE(game->is_loss);
  EXPECT_FALSE(game->is_win || game->is_draw);
}

TEST(SessionGame, OutcomeFromTheReportUnlessItHasNone) {
  struct Case {
    std::optional<std::uint8_t> report;
    std::optional<br::BattleOutcome> results;
    bool win, loss, draw;
  };
  // A report outcome of 0 is a win and overrules the results' Defeat. 255 counts as no outcome, so
  // the second case falls back to the results' Draw, just as an absent report does in the third.
  // With neither source, a record is still made, with all three flags false.
  const Case cases[] = {
      {0, br::BattleOutcome::Defeat, true, false, false},
      {255, br::BattleOutcome::Draw, false, false, true},
      {std::nullopt, br::BattleOutcome::Victory, true, false, false},
      {255, std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.results.outcome = c.results;
    auto inputs = f.inputs();
    inputs.report_outcome = c.report;
    const auto game = per_game_stat(inputs);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->is_win, c.win);
    EXPECT_EQ(game->is_loss, c.loss);
    EXPECT_EQ(game->is_draw, c.draw);
  }
}

TEST(SessionGame, NoneWithoutResultsSelfRecordOrOwnVehicle) {
  {
    Fixture f;
    auto inputs = f.inputs();
    inputs.results = nullptr;
    EXPECT_FALSE(per_game_stat(inputs));
  }
  {
    Fixture f;
    // Index 1 is the recording player's row. With relation 2 there, no results row has relation 0,
    // although the metadata still names the player's vehicle.
    f.results.players[1].relation = 2;
    EXPECT_FALSE(per_game_stat(f.inputs()));
  }
  {
    Fixture f;
    // The reverse case: the results row is intact, but both vehicles now have relation 1, so there
    // is no ship to attribute the game to.
    f.meta.vehicles[1].relation = 1;
    EXPECT_FALSE(per_game_stat(f.inputs()));
  }
  {
    // An unknown ship is the spectator's, and missing figures are 0.
    Fixture f;
    // The ship_name lookup knows 4001 alone, so 9 yields nullopt and the fallback name is used
    // instead of the record being dropped.
    f.meta.vehicles[1].shipId = 9;
    f.results.players[1].server_results.reset();
    f.results.players[1].division_id.reset();
    const auto game = per_game_stat(f.inputs());
    ASSERT_TRUE(game);
    EXPECT_EQ(game->ship_name, "Spectator");
    EXPECT_EQ(game->damage, 0U);
    EXPECT_FALSE(game->is_div);
  }
}

// The record the program adds for a parsed sample battle, read through the replay itself: Rook sank a ship
// and earned the battle's achievement in the first battle; Skua, in the clan battle, did neither.
TEST(SessionGame, FromAParsedSampleReplay) {
  quillhaven_i18n::set_current_locale("en");
  namespace rp = quillhaven::task::replay_parser;
  struct Case {
    std::string_view file;
    std::string_view sort_key;
    std::string_view match_group;
    std::int64_t frags;
    bool achievement;
  };
  for (const Case& c : {Case{"first_battle_Rook", "2026-04-03 21:05:09", "pvp", 1, true},
                        Case{"clan_battle_Skua", "2026-04-05 20:15:30", "clan", 0, false}}) {
    SCOPED_TRACE(std::string(c.file));
    const auto files = qh_test_paths::sample_replays();
    const auto at = std::ranges::find_if(
        files, [&](const auto& path) { return path.filename().string().find(c.file) != std::string::npos; });
    ASSERT_NE(at, files.end());
    // The position in sample_replays() is used as the sample's index, so open_sample must count
    // the files in that same order.
    auto replay = rp::testing::open_sample(static_cast<std::size_t>(at - files.begin()));
    EXPECT_FALSE(game_stat_from_replay(*replay)) << "nothing before the battle is parsed";
    const rp::RegistryReportSession session(rp::testing::sample_registry(), nullptr, false);
    ASSERT_TRUE(rp::parse_and_build_report(*replay, rp::testing::sample_build_text(), session));

    // Taken after parsing has returned and held for the rest of the pass, since vehicles below is
    // a reference into the replay. Being declared after replay, the lock is released before that
    // handle is destroyed.
    std::shared_lock lock(replay->lock);
    const auto game = game_stat_from_replay(*replay);
    ASSERT_TRUE(game);
    const auto& vehicles = replay->file.meta.vehicles;
    // The expected ids come from the replay's own metadata, so they need no fixed numbers here.
    const auto self = std::ranges::find(vehicles, 0U, &krev_replays::VehicleInfoMeta::relation);
    ASSERT_NE(self, vehicles.end());
    EXPECT_EQ(game->ship_id, self->shipId);
    EXPECT_EQ(game->player_id, self->id);
    EXPECT_EQ(game->sort_key, c.sort_key);
    EXPECT_EQ(game->match_group, c.match_group);
    EXPECT_FALSE(game->ship_name.empty());
    EXPECT_NE(game->ship_name, "Spectator") << "the sample build names the ship";
    // The flags add up as 0 or 1 each, so a sum of 1 means exactly one is set.
    EXPECT_EQ(game->is_win + game->is_loss + game->is_draw, 1) << "the sample battle has an outcome";
    EXPECT_GT(game->damage, 0U);
    EXPECT_EQ(game->frags, c.frags);
    if (c.achievement) {
      ASSERT_EQ(game->achievements.size(), 1U);
      EXPECT_EQ(game->achievements[0].icon_key, "FIRST_BLOOD");
      EXPECT_EQ(game->achievements[0].count, 1U);
      EXPECT_NE(game->achievements[0].game_param_id, 0U);
    } else {
      EXPECT_TRUE(game->achievements.empty());
    }
  }
}

}  // namespace
