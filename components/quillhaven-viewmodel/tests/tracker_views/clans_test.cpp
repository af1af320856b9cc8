/*
 * Checks how tracked players are grouped into clan rows and how those rows are sorted for display.
 * The breakdown takes the players, the latest known clans, corrections for single battles, an
 * optional period start and a switch for division battles, and returns one row per clan. Sorting
 * is a separate step that returns row indices and leaves the rows where they are. Most cases build
 * players with a small helper and compare whole rows, so the counts, members and last instant are
 * checked together.
 */
#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

namespace quillhaven_viewmodel::player_tracker::clans {
namespace {

Timestamp at(std::int64_t seconds) { return Timestamp{seconds, 0}; }

// Arenas and seconds are parallel lists: battle i took place at instant i. They may differ in
// length, which one case below uses on purpose.
TrackedPlayer player(std::string clan, std::vector<ArenaId> arenas, std::vector<std::int64_t> seconds) {
  TrackedPlayer p;
  p.clan = std::move(clan);
  p.arena_ids = std::move(arenas);
  for (auto s : seconds) p.timestamps.push_back(at(s));
  return p;
}

TEST(ClanBreakdown, SharedBattleCountsOnceAsMatchAndPerMemberAsSighting) {
  // Three players share battle 7. Two of them are in ABC, which makes one match but two sightings;
  // the third has no clan and adds no row.
  TrackedPlayers players{{1, player("ABC", {7}, {100})}, {2, player("ABC", {7}, {100})}, {3, player("", {7}, {100})}};
  const auto rows = clan_breakdown(players, {}, {}, std::nullopt, true);
  ASSERT_EQ(rows.size(), 1U);
  // After the members come matches, matches in range, sightings, sightings in range and the last
  // instant. Without a period start the range counts equal the full ones.
  EXPECT_EQ(rows[0], (ClanRow{"ABC", {{1, 1}, {2, 1}}, 1, 1, 2, 2, at(100)}));
  EXPECT_TRUE(clan_breakdown({}, {}, {}, std::nullopt, true).empty());
}

TEST(ClanBreakdown, PeriodStartIsExclusiveAndLastSeenCoversAllHistory) {
  // With the period starting at 200, the battle at exactly 200 is outside and only the one at 201
  // counts, so 3 matches give 1 in range.
  TrackedPlayers players{{1, player("ABC", {1, 2, 3}, {100, 200, 201})}};
  const auto rows = clan_breakdown(players, {}, {}, at(200), true);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].matches, 3U);
  EXPECT_EQ(rows[0].sightings, 3U);
  EXPECT_EQ(rows[0].matches_in_range, 1U);
  EXPECT_EQ(rows[0].sightings_in_range, 1U);
  EXPECT_EQ(rows[0].last_seen, at(201));
}

TEST(ClanBreakdown, DivisionBattlesCountOnlyWhenAsked) {
  TrackedPlayer p = player("ABC", {1, 2}, {100, 200});
  // Battle 2 at instant 200 is marked as played in a division. Leaving it out lowers the counts
  // and also moves the last instant back to 100.
  p.division_encounters = {{2}, {at(200)}};
  TrackedPlayers players{{1, p}};
  auto rows = clan_breakdown(players, {}, {}, std::nullopt, false);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0], (ClanRow{"ABC", {{1, 1}}, 1, 1, 1, 1, at(100)}));
  rows = clan_breakdown(players, {}, {}, std::nullopt, true);
  EXPECT_EQ(rows[0], (ClanRow{"ABC", {{1, 2}}, 2, 2, 2, 2, at(200)}));
}

TEST(ClanBreakdown, LatestClanAndCorrectionsDecideTheClan) {
  TrackedPlayers players{{1, player("OWN", {1, 2}, {100, 200})}, {2, player("OWN", {5}, {500})}};
  // Account 1 is known under NEW, but battle 1 (instant 100) was played under OLD; account 2 is
  // known without clan, so its own tag is not used.
  const std::unordered_map<AccountId, std::string> latest{{1, "NEW"}, {2, ""}};
  const std::vector<ClanCorrection> corrections{{1, 1, at(100), "OLD"}};
  const auto rows = clan_breakdown(players, latest, corrections, std::nullopt, true);
  ASSERT_EQ(rows.size(), 2U);
  // Account 1 is split by battle: one goes to NEW and the corrected one to OLD. Both rows have one
  // match, so the tag decides and NEW comes first.
  EXPECT_EQ(rows[0], (ClanRow{"NEW", {{1, 1}}, 1, 1, 1, 1, at(200)}));
  EXPECT_EQ(rows[1], (ClanRow{"OLD", {{1, 1}}, 1, 1, 1, 1, at(100)}));
}

TEST(ClanBreakdown, ClanWithoutInstantsIsDroppedWithAWarning) {
  // Two battles but only one instant, so battle 2 has no time of its own. ABC keeps battle 1 with
  // instant 100 and survives.
  TrackedPlayers players{{1, player("ABC", {1, 2}, {100})}};
  // Battle 2's correction has no matching instant, so OLD gets a battle but never an instant.
  const std::vector<ClanCorrection> corrections{{1, 2, at(999), "OLD"}};
  // The capture has to exist before the call, or the warning would be missed.
  qh_test::LogCapture log({"quillhaven_viewmodel::player_tracker::clans"});
  const auto rows = clan_breakdown(players, {}, corrections, std::nullopt, true);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].clan, "ABC");
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{
                "clan breakdown: dropping a clan whose encounters carry no timestamp clan=OLD matches=1"});
}

TEST(ClanBreakdown, RowsByMatchesThenTagBytesAndMembersByCountThenAccount) {
  // Z has battles 4 and 5, two matches, and leads. The rest have one each and sort by bytes, so
  // "ABC" comes before "abc". Within Z, account 4 has two battles; the other two tie and sort as
  // signed numbers, -5 before 9.
  TrackedPlayers players{{1, player("abc", {1}, {1})},     {2, player("ABC", {2}, {2})}, {3, player("AB", {3}, {3})},
                         {4, player("Z", {4, 5}, {4, 5})}, {9, player("Z", {4}, {4})},   {-5, player("Z", {5}, {5})}};
  const auto rows = clan_breakdown(players, {}, {}, std::nullopt, true);
  std::vector<std::string> tags;
  for (const auto& row : rows) tags.push_back(row.clan);
  EXPECT_EQ(tags, (std::vector<std::string>{"Z", "AB", "ABC", "abc"}));
  EXPECT_EQ(rows[0].members, (std::vector<ClanMember>{{4, 2}, {-5, 1}, {9, 1}}));
}

TEST(ClanOrder, ColumnInItsDirectionThenTagAscending) {
  // The rows are filled by hand with ties in several columns, so both the column and the tie rule
  // are visible in the results.
  std::vector<ClanRow> rows(4);
  rows[0] = {"b", {{1, 1}}, 5, 1, 9, 0, at(10)};
  rows[1] = {"a", {{2, 1}, {3, 1}}, 5, 2, 1, 0, Timestamp{10, 5}};
  rows[2] = {"\xc3\xa9", {}, 2, 2, 1, 0, at(3)};  // a byte above ASCII sorts after every ASCII tag
  rows[3] = {"ab", {}, 7, 0, 1, 0, at(10)};
  auto sorted = [&](ClanSortedBy::Field field, SortOrder order) {
    std::vector<std::string> tags;
    // The function returns positions in `rows`, which are turned into tags here to make a failure
    // readable.
    for (auto i : clan_row_order(rows, field, order == SortOrder::Desc)) tags.push_back(rows[i].clan);
    return tags;
  };
  using F = ClanSortedBy::Field;
  using V = std::vector<std::string>;
  EXPECT_EQ(sorted(F::Matches, SortOrder::Desc), (V{"ab", "a", "b", "\xc3\xa9"}));
  // Matches are 5 for "b" and "a", 2 for "é" and 7 for "ab". Reversing the direction swaps the
  // ends but keeps "a" before "b", so an order cannot be reversed as a whole.
  EXPECT_EQ(sorted(F::Matches, SortOrder::Asc), (V{"\xc3\xa9", "a", "b", "ab"}));
  EXPECT_EQ(sorted(F::Clan, SortOrder::Asc), (V{"a", "ab", "b", "\xc3\xa9"}));
  EXPECT_EQ(sorted(F::Clan, SortOrder::Desc), (V{"\xc3\xa9", "b", "ab", "a"}));
  // Sorts by the number of members, not their battles: "a" has two, "b" one, and the last two have
  // none.
  EXPECT_EQ(sorted(F::Members, SortOrder::Desc), (V{"a", "b", "ab", "\xc3\xa9"}));
  EXPECT_EQ(sorted(F::MatchesInRange, SortOrder::Desc), (V{"a", "\xc3\xa9", "b", "ab"}));
  EXPECT_EQ(sorted(F::Sightings, SortOrder::Asc), (V{"a", "ab", "\xc3\xa9", "b"}));
  // Tied clans stay in ascending tag order when the column runs the other way.
  EXPECT_EQ(sorted(F::Sightings, SortOrder::Desc), (V{"b", "a", "ab", "\xc3\xa9"}));
  // Last seen compares seconds, then the part of a second.
  EXPECT_EQ(sorted(F::LastSeen, SortOrder::Desc), (V{"a", "ab", "b", "\xc3\xa9"}));
}

}  // namespace
}  // namespace quillhaven_viewmodel::player_tracker::clans
