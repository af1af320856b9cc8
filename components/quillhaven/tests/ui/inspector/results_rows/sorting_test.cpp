/*
 * Builds small battle reports by hand, sorts them by one column and direction, and compares the
 * order of player names with a written-out list. The data runs from RowSpec through make_row and
 * make_report into sort_player_rows, and names reads the order back. A report keeps its rows,
 * result records and ratings in parallel lists, so expect_results_follow_rows checks that the
 * records moved with the rows. The ordering-law test leaves the report unsorted and calls
 * compare_player_rows on row indices instead.
 */
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillhaven::ui::inspector::results_rows {
namespace {

using krev_replays::analyzer::PlayerStateData;
using krev_replays::analyzer::ReplayPlayer;
using Species = dovuzeruro::game_params::Species;

// The tests fill this by position, so the member order matters: {"R", 0, 50, 1, 0} is name, team,
// account, damage, relation. Trailing members left out take the defaults, and {} in the damage
// place means no damage value, which is not the same as 0.
struct RowSpec {
  std::string name;
  std::int64_t team = 0;
  std::int64_t account = 0;
  std::optional<std::uint64_t> damage;
  std::uint8_t relation = 1;
  bool test_ship = false;
};

// Name and relation go both into the player object and into the row. The account id goes only into
// the player's initial state, which is where expect_results_follow_rows looks for it.
PlayerRow make_row(const RowSpec& spec) {
  PlayerStateData state;
  state.username = spec.name;
  state.team_id = spec.team;
  state.db_id = spec.account;
  PlayerRow row;
  row.player = std::make_shared<ReplayPlayer>(state, nullptr, spec.relation);
  row.player_name = spec.name;
  row.relation = spec.relation;
  row.damage = spec.damage;
  row.is_test_ship = spec.test_ship;
  return row;
}

// Rows and result records with the same account ids, the first row being the recording player.
BattleDisplayReport make_report(const std::vector<RowSpec>& specs, bool with_recorder = true) {
  BattleDisplayReport report;
  for (const RowSpec& spec : specs) {
    report.player_rows.push_back(make_row(spec));
    // Only the account id is filled in: it is the tag by which a record can be matched to its row
    // after sorting.
    report.results.players.emplace_back().account_id = spec.account;
  }
  report.result_ratings.resize(specs.size());
  // Shares the pointer of the first row's player, so that row's team becomes the recorder's own.
  // Without a recorder self_player stays null.
  if (with_recorder && !report.player_rows.empty()) report.self_player = report.player_rows.front().player;
  return report;
}

std::vector<std::string> names(const BattleDisplayReport& report) {
  std::vector<std::string> out;
  for (const PlayerRow& row : report.player_rows) out.push_back(row.player_name);
  return out;
}

// The size check is fatal because the loop indexes both lists with one counter. In a helper it
// ends only this function, and the calling test goes on.
void expect_results_follow_rows(const BattleDisplayReport& report) {
  ASSERT_EQ(report.player_rows.size(), report.results.players.size());
  for (std::size_t i = 0; i < report.player_rows.size(); ++i) {
    EXPECT_EQ(report.results.players[i].account_id, report.player_rows[i].player->initial_state().db_id);
  }
}

const std::vector<RowSpec> kBattle = {
    {"R", 0, 10, 500, 0},
    {"A", 0, 20, 300, 1},
    {"E1", 1, 30, 700, 2},
    {"E2", 1, 40, 900, 2, true},  // another player's test ship: withheld
};

TEST(PlayerRowSorting, OwnTeamFirstThenTheColumnWithWithheldValuesBelow) {
  struct Case {
    bool descending;
    bool show_hidden;
    std::vector<std::string> order;
  };
  // A withheld value ranks below each shown one, so it leads its team when ascending and ends it
  // when descending. With E2's 900 withheld, ascending gives E2, E1 (700); once shown it gives E1,
  // E2. R (500) and A (300) stay in front either way, as the team is compared before the column
  // and is not reversed by the direction.
  const Case cases[] = {
      {false, false, {"A", "R", "E2", "E1"}},
      {true, false, {"R", "A", "E1", "E2"}},
      {false, true, {"A", "R", "E1", "E2"}},
      {true, true, {"R", "A", "E2", "E1"}},
  };
  for (const Case& c : cases) {
    // A fresh report for each case, so that no order left by the case before can carry over.
    auto report = make_report(kBattle);
    report.debug_mode = c.show_hidden;
    sort_player_rows(report, c.descending, ReplaySortColumn::ActualDamage);
    EXPECT_EQ(names(report), c.order) << c.descending << c.show_hidden;
    expect_results_follow_rows(report);
    EXPECT_TRUE(report.initial_sort_done);
  }
}

TEST(PlayerRowSorting, EqualKeysFallBackToAscendingAccountIds) {
  for (const bool descending : {false, true}) {
    // All four have damage 1 and differ only in account id. D 20, B 30, C 40, R 50 comes out in
    // both directions, so the direction applies to the column and not to the tie-break. The input
    // order differs from the expected one, so leaving the rows alone would fail.
    auto report = make_report({{"R", 0, 50, 1, 0}, {"B", 0, 30, 1}, {"C", 0, 40, 1}, {"D", 0, 20, 1}});
    sort_player_rows(report, descending, ReplaySortColumn::ActualDamage);
    EXPECT_EQ(names(report), (std::vector<std::string>{"D", "B", "C", "R"})) << descending;
  }
}

TEST(PlayerRowSorting, ObservedDamageOfAWithheldRowCountsAsZero) {
  auto report = make_report({{"R", 0, 1, {}, 0}, {"T", 0, 2, {}, 1, true}, {"Z", 0, 3, {}}, {"P", 0, 4, {}}});
  report.player_rows[0].observed_damage = 50;
  report.player_rows[1].observed_damage = 999;  // withheld
  report.player_rows[3].observed_damage = 10;
  // The keys are R 50, T 0 in place of 999, Z with nothing set, and P 10. T and Z tie at zero and
  // fall back to accounts 2 and 3, so T leads; had the 999 counted, T would come last.
  sort_player_rows(report, false, ReplaySortColumn::ObservedDamage);
  EXPECT_EQ(names(report), (std::vector<std::string>{"T", "Z", "P", "R"}));
}

TEST(PlayerRowSorting, NamesCompareBytewiseWithPrefixesFirst) {
  // The accounts run opposite to the expected names, so the tie-break alone cannot produce the
  // result. 'Z' is 0x5A and 'a' is 0x61, which puts "Zed" before "abe" where a case-blind order
  // would not.
  auto report = make_report({{"abel", 0, 1, {}, 0}, {"abe", 0, 2, {}}, {"Zed", 0, 3, {}}, {"", 0, 4, {}}});
  sort_player_rows(report, false, ReplaySortColumn::Name);
  EXPECT_EQ(names(report), (std::vector<std::string>{"", "Zed", "abe", "abel"}));
}

TEST(PlayerRowSorting, UnsetRatingsAndNaNSortAsAbsent) {
  auto report = make_report({{"R", 0, 1, {}, 0}, {"N", 0, 2, {}}, {"U", 0, 3, {}}, {"G", 0, 4, {}}});
  auto& rows = report.player_rows;
  rows[0].personal_rating = 1500;
  rows[0].personal_rating_band = 4;
  rows[1].personal_rating = std::nan("");
  rows[1].personal_rating_band = 2;
  rows[2].personal_rating = 9999;  // band unset
  rows[3].personal_rating = 800;
  rows[3].personal_rating_band = 1;
  // R (1500) and G (800) are the only usable ratings. N has a band but no number, and U has a
  // number but no band; both count as absent, go below, and are ordered by accounts 2 and 3. If
  // U's 9999 counted without its band, U would come first.
  sort_player_rows(report, true, ReplaySortColumn::PersonalRating);
  EXPECT_EQ(names(report), (std::vector<std::string>{"R", "G", "N", "U"}));
}

// The rating is made from the damage: ordering by it would tell the withheld damage apart.
TEST(PlayerRowSorting, RatingOfAWithheldRowSortsAsAbsentUnlessHiddenValuesAreShown) {
  for (const bool show_hidden : {false, true}) {
    auto report = make_report({{"R", 0, 1, {}, 0}, {"T", 0, 2, {}, 1, true}, {"P", 0, 3, {}}});
    report.debug_mode = show_hidden;
    // The band has to be set on each row, since a rating without one sorts as absent and the three
    // numbers below would then not matter.
    for (auto& row : report.player_rows) row.personal_rating_band = 3;
    report.player_rows[0].personal_rating = 1000;
    report.player_rows[1].personal_rating = 3000;
    report.player_rows[2].personal_rating = 2000;
    sort_player_rows(report, true, ReplaySortColumn::PersonalRating);
    const std::vector<std::string> expected =
        show_hidden ? std::vector<std::string>{"T", "P", "R"} : std::vector<std::string>{"P", "R", "T"};
    EXPECT_EQ(names(report), expected);
  }
}

TEST(PlayerRowSorting, WithoutRecordingPlayerNoRowIsOtherTeam) {
  auto report = make_report(kBattle, false);
  // Shows E2's 900, so the order rests on damage alone: 900, 700, 500, 300. With no recorder there
  // is no own team, and the enemies E2 and E1 rise above R and A.
  report.debug_mode = true;
  sort_player_rows(report, true, ReplaySortColumn::ActualDamage);
  EXPECT_EQ(names(report), (std::vector<std::string>{"E2", "E1", "R", "A"}));
  expect_results_follow_rows(report);
}

TEST(PlayerRowSorting, ShipWithoutClassSortsLastInBothDirections) {
  for (const bool descending : {false, true}) {
    auto report = make_report({{"R", 0, 1, {}, 0}, {"X", 0, 2, {}}, {"D", 0, 3, {}}, {"C", 0, 4, {}}});
    report.player_rows[0].species = Species::Battleship;
    report.player_rows[2].species = Species::Destroyer;
    report.player_rows[3].species = Species::AirCarrier;
    // The ascending order is carrier, battleship, destroyer, and descending reverses those three.
    // X stays at the end both times, unlike an absent damage, which moves to the front when
    // ascending.
    sort_player_rows(report, descending, ReplaySortColumn::ShipClass);
    const std::vector<std::string> expected =
        descending ? std::vector<std::string>{"D", "R", "C", "X"} : std::vector<std::string>{"C", "R", "D", "X"};
    EXPECT_EQ(names(report), expected);
  }
}

// Every column and direction is a strict weak order over rows mixing absent, NaN, withheld and class-less
// values, so the stable sort is well defined.
TEST(PlayerRowSorting, EveryColumnIsAStrictWeakOrder) {
  std::vector<RowSpec> specs;
  // The remainders by 2, 3 and 4 overlap so that values repeat in different combinations. Rows 0,
  // 3 and 6 share account 100, so even the tie-break can tie, and row 4 has damage 0 while rows 0,
  // 3 and 6 have none.
  for (int i = 0; i < 9; ++i) {
    specs.push_back({std::string(1, static_cast<char>('a' + i % 4)), i % 2, 100 - i % 3,
                     i % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(i % 4), static_cast<std::uint8_t>(i % 3),
                     i % 4 == 1});
  }
  auto report = make_report(specs);
  for (std::size_t i = 0; i < report.player_rows.size(); ++i) {
    PlayerRow& row = report.player_rows[i];
    if (i % 3 == 0)
      row.distance_traveled = std::nan("");
    else if (i % 3 == 1)
      row.distance_traveled = static_cast<double>(i % 2);
    if (i % 2 == 0) row.species = i % 4 == 0 ? Species::Cruiser : Species::Submarine;
    if (i % 3 != 2) row.personal_rating_band = static_cast<std::uint8_t>(i % 2);
    // Rows 3 and 7 get infinity and also a band, so an infinite rating takes part as a real key;
    // the others hold NaN.
    row.personal_rating = i % 4 == 3 ? std::numeric_limits<double>::infinity() : std::nan("");
    if (i % 2 == 1) row.kills = i % 3;
    row.observed_kills = i % 2;
  }
  const std::size_t n = report.player_rows.size();
  // Visits the columns by enumerator value from 0 up to PersonalRating. A column declared after
  // PersonalRating would not be covered until this bound moves.
  for (int c = 0; c <= static_cast<int>(ReplaySortColumn::PersonalRating); ++c) {
    const auto column = static_cast<ReplaySortColumn>(c);
    for (const bool descending : {false, true}) {
      const auto less = [&](std::size_t i, std::size_t j) {
        return compare_player_rows(report, descending, column, i, j);
      };
      const auto equivalent = [&](std::size_t i, std::size_t j) { return !less(i, j) && !less(j, i); };
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_FALSE(less(i, i)) << c;
        for (std::size_t j = 0; j < n; ++j) {
          for (std::size_t k = 0; k < n; ++k) {
            if (less(i, j) && less(j, k)) {
              ASSERT_TRUE(less(i, k)) << c << ' ' << descending;
            }
            // Equivalence must be transitive too, and this is where a bare < on NaN fails: 0 and
            // NaN look equal, NaN and 1 look equal, yet 0 < 1.
            if (equivalent(i, j) && equivalent(j, k)) {
              ASSERT_TRUE(equivalent(i, k)) << c << ' ' << descending;
            }
          }
        }
      }
    }
  }
}

TEST(PlayerRowSorting, EmptyTableIsMarkedSorted) {
  BattleDisplayReport report;
  sort_player_rows(report, kDefaultSortOrder);
  EXPECT_TRUE(report.initial_sort_done);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
