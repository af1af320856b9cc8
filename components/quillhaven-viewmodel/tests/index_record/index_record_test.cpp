/*
 * Checks how a replay's header, player rows and context are combined into one index record. The
 * builder leaves out excluded rows, takes the player's own figures from a self row and derives the
 * outcome from the header. The tests then remove one input at a time, such as server results, a
 * self row or permission to store results, and check which fields become empty and which stay.
 */
#include <gtest/gtest.h>

#include "quillhaven_viewmodel/index_record/index_record.hpp"

using namespace quillhaven_viewmodel::index_record;

namespace {

// Builds a row with all figures present, so that an empty field in a record comes from the
// builder's rules. The value false for survived matters: it must stay distinct from an unknown
// fate.
IndexDisplayRow row(std::uint64_t account, bool self, bool excluded = false) {
  IndexDisplayRow r;
  r.is_self = self;
  r.excluded = excluded;
  r.account_id = account;
  r.survived = false;
  r.has_server_results = true;
  r.server_damage = 5000;
  r.server_kills = 2;
  r.personal_rating = 1234.5;
  r.personal_rating_band = 2;
  r.vehicle.account_id = static_cast<std::int64_t>(account);
  r.vehicle.damage = 5000;
  r.vehicle.kills = 2;
  r.vehicle.spotting = 1;
  r.vehicle.potential = 2;
  r.vehicle.received = 3;
  r.vehicle.pr = 1234.5;
  return r;
}

IndexContext context() {
  IndexContext c;
  c.file_mtime = 1700000000;
  c.self_ship_id = 42;
  c.replay_path = "replays/a.krevreplay";
  c.version_build = 7654321;
  c.arena_id = 99;
  c.source_id = 1;
  c.indexed_at = 1700000100;
  return c;
}

}  // namespace

TEST(IndexRecord, SelfFiguresAndExcludedRows) {
  IndexDisplayHeader header{"Ocean", "Domination", "RandomBattle", "pvp", 1700000000, 7, 0, std::nullopt};
  // Account 2 is a self row but excluded, so it is neither stored nor chosen, which leaves three
  // vehicles. Accounts 3 and 4 both qualify and the first one wins.
  auto record = build_index_record(header, {row(1, false), row(2, true, true), row(3, true), row(4, true)}, context());
  EXPECT_EQ(record.vehicles.size(), 3u);
  EXPECT_EQ(record.self_account_id, 3u) << "the first self row that is not excluded";
  EXPECT_EQ(record.self_damage, 5000u);
  EXPECT_EQ(record.self_kills, 2u);
  EXPECT_EQ(record.self_pr, 1234.5);
  EXPECT_EQ(record.self_survived, false);
  EXPECT_TRUE(record.results_available);
  EXPECT_EQ(record.outcome, Outcome::Win);
  EXPECT_EQ(record.match, (IndexedMatch{99, 1700000000, "Ocean", "Domination", "RandomBattle", "pvp", 7, 7654321}));

  auto no_server = row(3, true);
  // The row still carries server_damage 5000, but without the flag that figure must not reach the
  // record.
  no_server.has_server_results = false;
  record = build_index_record(header, {no_server}, context());
  EXPECT_EQ(record.self_damage, std::nullopt);
  EXPECT_EQ(record.self_pr, 1234.5) << "the rating follows its band alone";
}

TEST(IndexRecord, SpectatorAndOutcomes) {
  // The fallback counts when there is no battle result: fallback 1 gives a loss. With result 2 and
  // fallback 0 the result wins and gives a draw. An unknown code such as 3 stays unknown and does
  // not turn to the fallback.
  const std::pair<IndexDisplayHeader, Outcome> cases[] = {
      {{.battle_result = std::nullopt, .fallback_result = 1}, Outcome::Loss},
      {{.battle_result = 2, .fallback_result = 0}, Outcome::Draw},
      {{.battle_result = 3, .fallback_result = 0}, Outcome::Unknown},
      {{.battle_result = std::nullopt, .fallback_result = std::nullopt}, Outcome::Unknown},
  };
  for (const auto& [header, outcome] : cases) {
    // No row is marked as self, as for a spectator, so the personal fields stay empty although the
    // row has figures.
    const auto record = build_index_record(header, {row(1, false)}, context());
    EXPECT_EQ(record.outcome, outcome);
    EXPECT_EQ(record.self_account_id, std::nullopt);
    EXPECT_EQ(record.self_survived, std::nullopt);
    EXPECT_EQ(record.self_pr, std::nullopt);
  }
  EXPECT_EQ(outcome_text(Outcome::Loss), "loss");
  auto missing = context();
  // The context flag overrides the row, which itself claims to have server results.
  missing.results_missing = true;
  EXPECT_FALSE(build_index_record({}, {row(1, true)}, missing).results_available);
}

TEST(IndexRecord, WithheldResultsKeepPlayersButNoFigures) {
  auto c = context();
  c.withhold_results = true;
  const auto record = build_index_record({.battle_result = 0}, {row(1, true), row(2, false)}, c);
  ASSERT_EQ(record.vehicles.size(), 2u);
  for (const auto& v : record.vehicles) {
    EXPECT_FALSE(v.damage || v.kills || v.spotting || v.potential || v.received || v.pr);
  }
  // The own damage and rating are optionals, so this tests for presence: a withheld figure stored
  // as 0 would fail here.
  EXPECT_FALSE(record.self_damage || record.self_kills || record.self_pr);
  EXPECT_FALSE(record.results_available);
  // Withholding covers the figures; who played, whether the ship survived and who won are still
  // recorded.
  EXPECT_EQ(record.self_account_id, 1u);
  EXPECT_EQ(record.self_survived, false);
  EXPECT_EQ(record.outcome, Outcome::Win);
}
