#include "krev_core/team_advantage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace krev_core {
namespace {

using C = AdvantageShipClass;

// A team of `players` players, all known, with one full-health ship of each listed class alive.
TeamStats fleet(std::initializer_list<C> alive, std::uint64_t players = 12) {
  TeamStats team;
  team.players = players;
  team.players_known = players;
  for (C c : alive) {
    ShipClassStats& s = team.of(c);
    ++s.alive;
    ++s.total;
    s.health += 100;
    s.max_health += 100;
    ++team.alive_ships;
  }
  return team;
}

TeamStats scored(TeamStats team, std::int64_t score, std::uint64_t points_held = 0) {
  team.score = score;
  team.capture_points_held = points_held;
  return team;
}

// Players whose vehicle state is not known leave only the score race.
TeamStats unknown_fleet() {
  TeamStats team;
  team.players = 12;
  team.players_known = 11;
  team.alive_ships = 12;
  return team;
}

TEST(TeamAdvantage, ScoresTheTeamsAsTheExamplesSay) {
  const ScoringRules standard;
  const ScoringRules short_race{200, 3, 5.0f};
  struct Case {
    const char* name;
    TeamStats first, second;
    ScoringRules rules;
    std::optional<std::int64_t> time_left;
    float first_projection, second_projection;
    AdvantageSide side;
    AdvantageGrade grade;
  } cases[] = {
      // A lead of 200 of 1000 points is worth 0.8; without capture points the projected finals stay 200 apart,
      // worth 2 more.
      {"lead", scored(unknown_fleet(), 600), scored(unknown_fleet(), 400), standard, 300, 2.8f, 0, AdvantageSide::First,
       AdvantageGrade::Weak},
      // Rates 1.2 and 0.6 points/s (3 points per 5 s per point held), T = 200: times 83.3 and 166.7 s apart
      // by more than 30 s give the race to the first; both projections stop at 1000.
      {"race", scored(unknown_fleet(), 900, 2), scored(unknown_fleet(), 900, 1), standard, 200, 3, 0,
       AdvantageSide::First, AdvantageGrade::Moderate},
      // Only the first can reach the win score in time, and its projection ends 1000 points ahead.
      {"only one in time", scored(unknown_fleet(), 0, 2), scored(unknown_fleet(), 0), standard, 900, 6, 0,
       AdvantageSide::First, AdvantageGrade::Strong},
      // Equal fleets split the fleet power 5 to 5; a lead worth 0.8 on top stays even, one worth 1.0 is Weak.
      {"totals 5.8 and 5.0", scored(fleet({C::Cruiser}), 140), scored(fleet({C::Cruiser}), 100), short_race,
       std::nullopt, 0.8f, 0, AdvantageSide::Even, AdvantageGrade::Weak},
      {"totals 5.0 and 6.0", scored(fleet({C::Cruiser}), 100), scored(fleet({C::Cruiser}), 145),
       ScoringRules{180, 3, 5.0f}, std::nullopt, 0, 1.0f, AdvantageSide::Second, AdvantageGrade::Weak},
      {"no players", scored(TeamStats{}, 900, 3), fleet({C::Cruiser}), standard, 300, 0, 0, AdvantageSide::Even,
       AdvantageGrade::Weak},
  };
  for (const Case& c : cases) {
    const TeamAdvantage a = estimate_team_advantage(c.first, c.second, c.rules, c.time_left);
    EXPECT_FLOAT_EQ(a.score_projection[0], c.first_projection) << c.name;
    EXPECT_FLOAT_EQ(a.score_projection[1], c.second_projection) << c.name;
    EXPECT_EQ(a.side, c.side) << c.name;
    if (c.side != AdvantageSide::Even) {
      EXPECT_EQ(a.grade, c.grade) << c.name;
    }
    EXPECT_FALSE(a.hidden) << c.name;
  }

  const auto race =
      estimate_team_advantage(scored(unknown_fleet(), 900, 2), scored(unknown_fleet(), 900, 1), ScoringRules{}, 200);
  EXPECT_DOUBLE_EQ(race.capture_rate[0], 1.2);
  EXPECT_DOUBLE_EQ(race.capture_rate[1], 0.6);
  EXPECT_FALSE(race.all_known);
  EXPECT_EQ(race.fleet_power, (std::array<float, 2>{0, 0}));
}

TEST(TeamAdvantage, EliminationIsAbsoluteAndHidesTheBreakdown) {
  const TeamStats survivors = fleet({C::Destroyer});
  const TeamStats sunk = fleet({});
  const TeamAdvantage won = estimate_team_advantage(survivors, sunk, ScoringRules{}, 100);
  EXPECT_EQ(won.side, AdvantageSide::First);
  EXPECT_EQ(won.grade, AdvantageGrade::Absolute);
  EXPECT_EQ(won.total, (std::array<float, 2>{25, 0}));
  EXPECT_TRUE(won.all_known);
  EXPECT_TRUE(won.hidden);
  EXPECT_TRUE(advantage_breakdown_rows(won).empty());

  const TeamAdvantage lost = estimate_team_advantage(sunk, survivors, ScoringRules{}, 100);
  EXPECT_EQ(lost.side, AdvantageSide::Second);
  EXPECT_EQ(lost.total, (std::array<float, 2>{0, 25}));

  const TeamAdvantage both = estimate_team_advantage(sunk, sunk, ScoringRules{}, 100);
  EXPECT_EQ(both.side, AdvantageSide::Even);
  EXPECT_FALSE(both.hidden);
}

TEST(TeamAdvantage, WeighsFleetsAndTheirComposition) {
  TeamStats mixed = fleet({C::Destroyer, C::AirCarrier, C::AirCarrier});
  mixed.of(C::Destroyer).health = 50;     // half its health
  mixed.of(C::Submarine) = {0, 1, 0, 0};  // sunk: no health counted, no weight
  EXPECT_FLOAT_EQ(fleet_strength(mixed), 1.5f * 0.5f + 2 * 1.2f);

  struct Case {
    const char* name;
    TeamStats team;
    std::optional<std::int64_t> time_left;
    float threat;
  } cases[] = {
      // Stealth capped at 2.5, three classes 1.0, the only carrier 1.
      {"capped stealth", fleet({C::Destroyer, C::Destroyer, C::Submarine, C::AirCarrier}), 600, 2.5f + 1.0f + 1},
      {"late in the battle", fleet({C::Destroyer, C::Cruiser}), 30, 0.2f + 0.5f},
      {"half time factor", fleet({C::Submarine}), 150, 0.8f * 0.5f},
      {"every part at its most",
       fleet({C::Destroyer, C::Destroyer, C::Submarine, C::Battleship, C::Cruiser, C::AirCarrier}), 300, 5},
  };
  const TeamStats cruiser = fleet({C::Cruiser});
  for (const Case& c : cases) {
    const TeamAdvantage a = estimate_team_advantage(c.team, cruiser, ScoringRules{}, c.time_left);
    EXPECT_FLOAT_EQ(a.strategic_threat[0], c.threat) << c.name;
    EXPECT_FLOAT_EQ(a.strategic_threat[1], 0) << c.name;
    const float strength = fleet_strength(c.team);
    EXPECT_FLOAT_EQ(a.fleet_power[0], strength / (strength + 1) * 10) << c.name;
    EXPECT_FLOAT_EQ(a.total[0], a.score_projection[0] + a.fleet_power[0] + a.strategic_threat[0]) << c.name;
  }
}

TEST(TeamAdvantage, BreakdownRowsShowTheSignedDifferences) {
  TeamAdvantage a;
  a.score_projection = {0.8f, 0};
  a.strategic_threat = {0.2f, 0.5f};
  a.total = {3, 3};
  const auto rows = advantage_breakdown_rows(a);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "+0.8");
  EXPECT_EQ(rows[0].key, "ui.renderer.advantage.score_projection");
  EXPECT_EQ(rows[1].text, "-0.3");
  EXPECT_EQ(rows[1].key, "ui.renderer.advantage.strategic_threat");
  EXPECT_EQ(rows[2].text, "0");
  EXPECT_EQ(rows[2].key, "ui.renderer.advantage.total");
  EXPECT_EQ(to_string(AdvantageGrade::Moderate), "Moderate");
}

}  // namespace
}  // namespace krev_core
