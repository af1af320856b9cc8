/*
 * Checks the figures a session shows for a list of games: totals with extremes, rating spreads,
 * sort keys for game times, and the rows of formatted text. The functions under test take pointers
 * to games and work with the local Game type, so the tests fill in only the fields they need.
 * Summaries flow into ship_stat_rows, which formats them for a locale and puts a rating row on top
 * when a rating is given. Ratings are checked against ExpectedValuesData::rating, so the tests
 * hold no rating values of their own.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

using namespace quillhaven_viewmodel::session_stats;

namespace {

// The code under test finds these fields by name. The tests fill them by position, so a field
// added in the middle would shift the values in every list.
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

// The pointers refer into the caller's vector and are valid only while it lives and does not grow.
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
  // After a failed parse the tests go on with an empty table instead of reading a missing value.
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
  // Each game counts for one outcome at most, and a win or a loss goes before a draw. The first
  // two games are also flagged as draws, yet only the third counts as one; the fourth has no flag
  // and counts for nothing.
  EXPECT_EQ((std::array{s.wins, s.losses, s.draws}), (std::array<std::uint64_t, 3>{1, 1, 1}));
  // The order is lowest, highest, total: -1 + 2 + 0 + 0 = 1.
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
  // Both games summed: 50000 + 25000 damage, 1 frag, 2 battles, 1 win. The average is the rating
  // of these sums, not the mean of the two single ratings.
  const krev_replay_insights::expected_values::ShipBattleTotals group{1, 75000, 1, 2, 1};
  const auto whole = ExpectedValuesData::rating(&expected, std::span(&group, 1));
  EXPECT_EQ(spread->average, (RatedValue{whole->value, whole->band}));

  // Ship 2 has expected values as well, so the missing result comes from mixing ships and not from
  // a gap in the table.
  games[1].ship_id = 2;
  EXPECT_EQ(rating_spread(refs(games), expected), std::nullopt) << "two ships";
  std::vector<Game> unknown = {{999, "", 1, 0, 0, 0, 0, true}};
  EXPECT_EQ(rating_spread(refs(unknown), expected), std::nullopt) << "no expected values";
  EXPECT_EQ(rating_spread(std::vector<const Game*>{}, expected), std::nullopt);
}

TEST(SessionStats, RatingBands) {
  // Each bound belongs to the band above it: 749.99 is still 0 and 750 is 1.
  const std::pair<double, std::uint8_t> cases[] = {{749.99, 0}, {750, 1},  {1100, 2}, {1349.9, 2}, {1350, 3},
                                                   {1550, 4},   {1750, 5}, {2100, 6}, {2449.9, 6}, {2450, 7}};
  for (const auto& [rating, band] : cases) EXPECT_EQ(rating_band_of(rating), band) << rating;
}

TEST(SessionStats, GameTimeSortKeys) {
  // Only a date of exactly three dotted parts followed by a space is turned round to
  // year-month-day. Other input comes back unchanged, and the parts are not checked to be numbers,
  // as the row of bare dots shows.
  const std::pair<const char*, const char*> cases[] = {
      {"15.03.2025 20:14:07", "2025-03-15 20:14:07"},
      {"1.2.2025 9:05:00", "2025-2-1 9:05:00"},          // parts are moved, not padded
      {"15.03.2025  20:14:07", "2025-03-15  20:14:07"},  // split at the first space only
      {"2025-03-15", "2025-03-15"},
      {"15.03.2025", "15.03.2025"},
      {"15/03/2025 20:14:07", "15/03/2025 20:14:07"},
      {"15.03.2025.1 20:14:07", "15.03.2025.1 20:14:07"},
      {"15.03 20:14:07", "15.03 20:14:07"},
      {"..  x", "--  x"},
      {"", ""},
  };
  for (const auto& [time, key] : cases) EXPECT_EQ(game_time_sort_key(time), key) << time;
}

TEST(SessionStats, ShipStatRowsWithAndWithoutRating) {
  const std::vector<Game> games = {
      {1, "b", 123456, 1001, 3, 1501, 1000, true},
      {1, "a", 100000, 0, 0, -2, 999, false, true},
      {1, "c", 20000, 2, 1, 2, 1, false},
  };
  const auto summary = summarize_games(refs(games));
  EXPECT_EQ(summary.latest_sort_key, "c");
  const auto texts = [](const ShipStatRow& row) {
    std::vector<std::string> out;
    for (const auto& cell : row.cells) out.push_back(cell.text);
    return out;
  };

  // Without a rating there are five rows, each with the cells lowest, highest, total and average.
  const auto rows = ship_stat_rows(summary, std::nullopt, "fr_FR");
  ASSERT_EQ(rows.size(), 5u);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows[0].stat, ShipStat::Damage);
  EXPECT_EQ(texts(rows[0]), (V{"20 000", "123 456", "243 456", "81 152"}));
  EXPECT_EQ(texts(rows[1]), (V{"0", "1 001", "1 003", "334"}));
  EXPECT_EQ(texts(rows[2]), (V{"0", "3", "4", "1.33"}));
  EXPECT_EQ(texts(rows[3]), (V{"-2", "1 501", "1 501", "500"}));
  // Integer averages are cut, not rounded: 2000 / 3 = 666.67 gives 666. Frags keep two decimals,
  // so 4 / 3 gives 1.33.
  EXPECT_EQ(texts(rows[4]), (V{"1", "1 000", "2 000", "666"}));
  for (const auto& row : rows)
    for (const auto& cell : row.cells) EXPECT_EQ(cell.band, std::nullopt);
  EXPECT_EQ(texts(ship_stat_rows(summary, std::nullopt, "en")[0]), (V{"20,000", "123,456", "243,456", "81,152"}));
  // Without a locale the grouping is the same as for "en".
  EXPECT_EQ(texts(ship_stat_rows(summary, std::nullopt, std::nullopt)[0])[1], "123,456");

  // Ratings are rounded for display, so 749.6 shows as 750 and 1431.5 as 1432. The band is taken
  // over from the input and not worked out again from the rounded text.
  const ShipRatingSummary rating{{749.6, 1}, {2450.4, 7}, {1431.5, 3}};
  const auto rated = ship_stat_rows(summary, rating, "en");
  ASSERT_EQ(rated.size(), 6u);
  EXPECT_EQ(rated[0].stat, ShipStat::PersonalRating);
  // Ratings cannot be added up, so the total cell stays empty and has no band.
  EXPECT_EQ(texts(rated[0]), (V{"750", "2450", "", "1432"}));
  EXPECT_EQ(rated[0].cells[ShipStatRow::Min].band, 1);
  EXPECT_EQ(rated[0].cells[ShipStatRow::Total].band, std::nullopt);
  EXPECT_EQ(rated[0].cells[ShipStatRow::Average].band, 3);

  const auto none = ship_stat_rows(GamesSummary{}, std::nullopt, "en");
  EXPECT_EQ(texts(none[0]), (V{"", "", "0", ""})) << "no game: no extremes and no average";
}

TEST(SessionStats, NegativeAverageTruncatesTowardZero) {
  const std::vector<Game> games = {{1, "", 0, 0, 0, -5, -7}, {1, "", 0, 0, 0, 0, 0}};
  const auto rows = ship_stat_rows(summarize_games(refs(games)), std::nullopt, "en");
  // -5 / 2 = -2.5 gives -2, and -7 / 2 = -3.5 gives -3. Rounding down would give -3 and -4.
  EXPECT_EQ(rows[3].cells[ShipStatRow::Average].text, "-2");
  EXPECT_EQ(rows[4].cells[ShipStatRow::Average].text, "-3");
}

// The latest key is the greatest by unsigned bytes, whatever the list's order, wherever two keys first differ
// (within or after the first eight bytes, in a byte of 0x80 or more) and when one key begins the other.
TEST(SessionStats, LatestSortKeyIsTheGreatestInByteOrder) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"2025-01-01 10:00:09", "2025-01-01 10:00:10", "2025-01-01 09:59:59"}, "2025-01-01 10:00:10"},
      {{"2025-01-02", "2025-01-01 23:59:59"}, "2025-01-02"},
      {{"abcdefgh", "abcdefg", "abcdefgh\x01", "abcdefgh"}, "abcdefgh\x01"},
      {{"\xC3\xA9t\xC3\xA9", "zzzzzzzzzz", "\x7F"}, "\xC3\xA9t\xC3\xA9"},
      {{"aaaaaaaa\xFF", "aaaaaaab"}, "aaaaaaab"},
      {{"same key 16 byte", "same key 16 bytf", "same key 16 byte"}, "same key 16 bytf"},
      {{"", "b", ""}, "b"},
  };
  for (const auto& [keys, latest] : cases) {
    std::vector<Game> games;
    for (const auto& key : keys) {
      Game g;
      g.sort_key = key;
      games.push_back(g);
    }
    EXPECT_EQ(summarize_games(refs(games)).latest_sort_key, latest) << latest;
    // The second pass would expose a scan that merely keeps the first or the last key. The
    // pointers are collected again from the reordered list.
    std::ranges::reverse(games);
    EXPECT_EQ(summarize_games(refs(games)).latest_sort_key, latest) << latest << " reversed";
  }
}

// Over many games in a scrambled order, the spread is the lowest and the highest of each game rated alone
// through ExpectedValuesData::rating, and the rating of all the games summed: also where games are skipped as
// lying between the two, and for values under which more damage or frags may rate lower.
TEST(SessionStats, RatingSpreadOfManyGamesAgainstEachGameRatedAlone) {
  namespace ev = krev_replay_insights::expected_values;
  // Here the values stand in an array in the order damage, frags, win rate, not under names as in
  // the helper above. The last table expects no frags and no wins and must still give a rating.
  const char* documents[] = {
      R"({"time":1,"data":{"1":[50000, 1.0, 50.0]}})",
      R"({"time":1,"data":{"1":[1234.5, 0.01, 99.0]}})",
      R"({"time":1,"data":{"1":[20000, -1.0, 50.0]}})",
      R"({"time":1,"data":{"1":[30000, 0, 0]}})",
  };
  // Under the negative expected frags, the third game rates below the second though it has more damage and
  // more frags than it and less of both than the first.
  std::vector<Game> games(3);
  games[0].damage = 240'000;
  games[0].frags = 4;
  games[0].is_win = true;
  games[1].frags = -1;
  games[2].damage = 1000;
  // The long list begins with the same three games, so it holds the awkward case too, 403 games in
  // all.
  std::vector<Game> many = games;
  // A fixed seed makes every run use the same games, and the unsigned product wraps by definition.
  // Frags come out as 0 to 6 minus 2, so from -2 to 4. The ship id keeps its default of 1, because
  // games of mixed ships would have no spread.
  std::uint64_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    Game g;
    g.damage = (x >> 20) % 250'000;
    g.frags = static_cast<std::int64_t>((x >> 50) % 7) - 2;
    g.is_win = ((x >> 40) & 1) != 0;
    many.push_back(g);
  }
  for (const auto& list : {games, many}) {
    for (const char* document : documents) {
      const auto expected = ExpectedValuesData::from_json(document);
      ASSERT_TRUE(expected) << document;
      double lowest = 0, highest = 0;
      std::uint64_t damage = 0;
      std::int64_t frags = 0;
      std::uint32_t wins = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Game& g = list[i];
        const ev::ShipBattleTotals one{1, g.damage, g.frags, 1, g.is_win ? 1u : 0u};
        const auto rated = ExpectedValuesData::rating(&*expected, {&one, 1});
        ASSERT_TRUE(rated) << document;
        // The first game sets both ends. Starting from 0 would leave the lowest at 0 whenever all
        // ratings are positive.
        lowest = i == 0 ? rated->value : std::min(lowest, rated->value);
        highest = i == 0 ? rated->value : std::max(highest, rated->value);
        damage += g.damage;
        frags += g.frags;
        wins += g.is_win ? 1 : 0;
      }
      const ev::ShipBattleTotals all{1, damage, frags, static_cast<std::uint32_t>(list.size()), wins};
      const auto average = ExpectedValuesData::rating(&*expected, {&all, 1});
      ASSERT_TRUE(average);
      const auto spread = rating_spread(refs(list), *expected);
      ASSERT_TRUE(spread) << document;
      // The doubles are compared exactly, so rating_spread has to arrive at the very same value as
      // rating each game by itself, without even a rounding difference.
      EXPECT_EQ(spread->lowest.value, lowest) << document << " of " << list.size();
      EXPECT_EQ(spread->highest.value, highest) << document;
      EXPECT_EQ(spread->average.value, average->value) << document;
      EXPECT_EQ(spread->lowest.band, rating_band_of(lowest));
    }
  }
}
