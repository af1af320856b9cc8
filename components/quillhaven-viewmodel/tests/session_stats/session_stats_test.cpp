#include <gtest/gtest.h>

#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

using namespace quillhaven_viewmodel::session_stats;

namespace {

struct Game {
  std::uint64_t ship_id = 1;
  std::string sort_key;
  std::uint64_t damage = 0;
  std::uint64_t spotting_damage = 0;
  std::int64_t frags = 0;
  std::int64_t raw_xp = 0;
  std::int64_t base_xp = 0;
  bool is_win = false, is_loss = false, is_draw = false;
};

std::vector<const Game*> refs(const std::vector<Game>& games) {
  std::vector<const Game*> out;
  for (const auto& g : games) out.push_back(&g);
  return out;
}

// Each listed ship expects 50000 damage, 1 frag and 50 % wins per battle; ship 999 is listed without values.
ExpectedValuesData expected_for_ships_1_and_2() {
  auto parsed = ExpectedValuesData::from_json(
      R"({"time":1,"data":{"1":{"average_damage_dealt":50000,"average_frags":1.0,"win_rate":50.0},)"
      R"("2":{"average_damage_dealt":50000,"average_frags":1.0,"win_rate":50.0},"999":[]}})");
  EXPECT_TRUE(parsed.has_value());
  return parsed ? std::move(*parsed) : ExpectedValuesData{};
}

}  // namespace

TEST(SessionStats, SummaryCountsExtremesAndTotals) {
  const std::vector<Game> games = {
      {7, "2024-05-01 10:00:00", 100, 5, -1, 10, 20, true, false, true},
      {8, "2024-05-01 09:59:59", 300, 1, 2, -4, 0, false, true, true},
      {7, "2024-05-01 10:00:00", 200, 9, 0, 0, 0, false, false, true},
      {7, "", 0, 0, 0, 0, 0, false, false, false},
  };
  const auto s = summarize_games(refs(games));
  EXPECT_EQ(s.games, 4u);
  EXPECT_EQ(s.ship_id, 7u);
  EXPECT_EQ((std::array{s.wins, s.losses, s.draws}), (std::array<std::uint64_t, 3>{1, 1, 1}));
  EXPECT_EQ(s.frags, (StatSpread<std::int64_t>{-1, 2, 1}));
  EXPECT_EQ(s.damage, (StatSpread<std::uint64_t>{0, 300, 600}));
  EXPECT_EQ(s.raw_xp, (StatSpread<std::int64_t>{-4, 10, 6}));
  EXPECT_EQ(s.latest_sort_key, "2024-05-01 10:00:00");

  const auto none = summarize_games(std::vector<const Game*>{});
  EXPECT_EQ(none, GamesSummary{});
}

TEST(SessionStats, RatingSpreadOfOneShip) {
  const auto expected = expected_for_ships_1_and_2();
  std::vector<Game> games = {{1, "", 50000, 0, 1, 0, 0, true}, {1, "", 25000, 0, 0, 0, 0, false}};
  auto spread = rating_spread(refs(games), expected);
  ASSERT_TRUE(spread);
  EXPECT_GT(spread->highest.value, spread->lowest.value);
  EXPECT_EQ(spread->highest.band, rating_band_of(spread->highest.value));
  const krev_replay_insights::expected_values::ShipBattleTotals group{1, 75000, 1, 2, 1};
  const auto whole = ExpectedValuesData::rating(&expected, std::span(&group, 1));
  EXPECT_EQ(spread->average, (RatedValue{whole->value, whole->band}));

  games[1].ship_id = 2;
  EXPECT_EQ(rating_spread(refs(games), expected), std::nullopt) << "two ships";
  std::vector<Game> unknown = {{999, "", 1, 0, 0, 0, 0, true}};
  EXPECT_EQ(rating_spread(refs(unknown), expected), std::nullopt) << "no expected values";
  EXPECT_EQ(rating_spread(std::vector<const Game*>{}, expected), std::nullopt);
}

TEST(SessionStats, RatingBands) {
  const std::pair<double, std::uint8_t> cases[] = {{749.99, 0}, {750, 1},  {1100, 2}, {1349.9, 2}, {1350, 3},
                                                   {1550, 4},   {1750, 5}, {2100, 6}, {2449.9, 6}, {2450, 7}};
  for (const auto& [rating, band] : cases) EXPECT_EQ(rating_band_of(rating), band) << rating;
}
