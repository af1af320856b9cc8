#include "quillhaven/task/indexing/session_game.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::task::indexing;
namespace br = krev_replay_insights::battle_report;

struct Fixture {
  krev_replays::ReplayMeta meta;
  br::BattleResultsReport results;
  SessionGameInputs inputs() {
    SessionGameInputs in;
    in.meta = &meta;
    in.results = &results;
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
    meta.vehicles = {{"Ally", 4002, 11, 1}, {"Me", 4001, 10, 0}};
    br::PlayerResultRow ally;
    ally.relation = 1;
    br::PlayerResultRow self;
    self.relation = 0;
    self.division_id = 3;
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
  EXPECT_EQ(game->sort_key, "2024-12-31 18:05:09");
  EXPECT_EQ(game->match_group, "pvp");
  EXPECT_EQ(game->damage, 51000U);
  EXPECT_EQ(game->spotting_damage, 12000U);
  EXPECT_EQ(game->frags, 2);
  EXPECT_EQ(game->raw_xp, 1800);
  EXPECT_EQ(game->base_xp, 1200);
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
    f.results.players[1].relation = 2;
    EXPECT_FALSE(per_game_stat(f.inputs()));
  }
  {
    Fixture f;
    f.meta.vehicles[1].relation = 1;
    EXPECT_FALSE(per_game_stat(f.inputs()));
  }
  {
    // An unknown ship is the spectator's, and missing figures are 0.
    Fixture f;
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

TEST(SessionGame, SortKeyOnlyForADayMonthYearDate) {
  EXPECT_EQ(game_sort_key("01.02.2025 00:00:01"), "2025-02-01 00:00:01");
  EXPECT_EQ(game_sort_key("2025-02-01"), "2025-02-01");
  EXPECT_EQ(game_sort_key("01.02 10:00:00"), "01.02 10:00:00");
  EXPECT_EQ(game_sort_key("1.2.3.4 10:00"), "1.2.3.4 10:00");
}

}  // namespace
