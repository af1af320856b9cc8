/*
 * Runs the pass that fills in missing personal ratings against real SQLite files, which the
 * sqlite3 shell builds for each test from a SQL script. Where stored ratings are checked, they are
 * read back through the shell and not through the pool under test, so only what was committed to
 * the file counts. A separate Python script, given the same database and expected values, supplies
 * the ratings to compare with. The log is captured as well, because the outcome of a pass is
 * reported there, and a pass that changes nothing must stay silent.
 */
#include "quillhaven/task/rating_backfill/rating_backfill.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quillhaven::task::rating_backfill;
namespace fs = std::filesystem;
namespace ev = krev_replay_insights::expected_values;

namespace {

const fs::path kData = qh_test_paths::source_dir() / "components/quillhaven/tests/task/rating_backfill";

using qh_test::shell_output;

std::string read_text(const fs::path& path) {
  std::stringstream s;
  // Streaming the buffer copies the whole file; a file that cannot be opened gives an empty
  // string, not an error.
  s << std::ifstream(path).rdbuf();
  return s.str();
}

// The fixture database made by the sqlite3 shell, with an extra script applied after it.
struct IndexFixture {
  // Must stay above db, whose initializer uses it: members are initialized in declaration order.
  krev_core::TempDir dir{"qh-backfill"};
  fs::path db = dir.path() / "index.db";
  explicit IndexFixture(const std::string& extra_sql = "") {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor; after a failure the test goes on.
    EXPECT_EQ(std::system(("sqlite3 '" + db.string() + "' < '" + (kData / "fixture.sql").string() + "'").c_str()), 0);
    if (!extra_sql.empty()) {
      const fs::path extra = dir.path() / "extra.sql";
      // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
      // closed before the shell reads it.
      std::ofstream(extra) << extra_sql;
      EXPECT_EQ(std::system(("sqlite3 '" + db.string() + "' < '" + extra.string() + "'").c_str()), 0);
    }
  }
  DbPool pool() const { return *DbPool::connect(db, {}); }
  // The ratings of every row, in the oracle's line format.
  std::string ratings() const {
    // ifnull prints a missing rating as the word NULL, where the shell would otherwise print
    // nothing. The fixed sort order lets two dumps be compared as plain text.
    return shell_output(
        "sqlite3 '" + db.string() +
        "' \"SELECT 'record', record_id, ifnull(self_pr, 'NULL') FROM replay_record ORDER BY record_id; "
        "SELECT 'vehicle', arena_id, account_id, ship_id, ifnull(pr, 'NULL') FROM indexed_vehicle "
        "ORDER BY arena_id, account_id, ship_id\"");
  }
};

std::shared_ptr<quillhaven::state::tab_state::PersonalRatingData> loaded_slot() {
  auto slot = std::make_shared<quillhaven::state::tab_state::PersonalRatingData>();
  auto data = ev::ExpectedValuesData::from_json(read_text(kData / "expected_values.json"));
  EXPECT_TRUE(data);
  slot->data = std::make_shared<const ev::ExpectedValuesData>(std::move(*data));
  return slot;
}

// Splits "kind ids... rating" lines into (key, rating text) pairs.
std::map<std::string, std::string> by_key(const std::string& lines, char separator) {
  std::map<std::string, std::string> out;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("changed")) continue;
    std::replace(line.begin(), line.end(), separator, ' ');
    // Keys differ in length, so only the last field is split off: "vehicle|1|21|100|2.5" gives the
    // key "vehicle 1 21 100" and the rating "2.5".
    const auto last = line.rfind(' ');
    out[line.substr(0, last)] = line.substr(last + 1);
  }
  return out;
}

}  // namespace

TEST(RatingBackfill, MatchesTheIndependentOracle) {
  IndexFixture fixture;
  // Has to run before the backfill, while the rows it should count are still unrated.
  const std::string oracle = shell_output("python3 '" + (kData / "oracle.py").string() + "' '" + fixture.db.string() +
                                          "' '" + (kData / "expected_values.json").string() + "'");
  // Without this stop, a missing marker would make the next line parse from a meaningless
  // position.
  ASSERT_NE(oracle.find("changed "), std::string::npos) << oracle;
  const auto expected_count = std::stoull(oracle.substr(oracle.find("changed ") + 8));

  qh_test::LogCapture log({"quillhaven::app"});
  const auto outcome = backfill_personal_ratings(fixture.pool(), *loaded_slot());
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(*outcome, expected_count);
  log_backfill_outcome(outcome);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"filled " + std::to_string(expected_count) +
                                                     " index row(s) that had no personal rating"});

  const auto want = by_key(oracle, ' ');
  const auto got = by_key(fixture.ratings(), '|');
  // Equal sizes, together with each wanted key being found below, prove that both sides hold the
  // same rows.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [key, rating] : want) {
    ASSERT_TRUE(got.contains(key)) << key;
    // NULL is compared as text because std::stod throws on it. Numbers get a tolerance, since the
    // two sides may print the same value with different digits.
    if (rating == "NULL" || got.at(key) == "NULL") {
      EXPECT_EQ(got.at(key), rating) << key;
    } else {
      EXPECT_NEAR(std::stod(got.at(key)), std::stod(rating), 1e-6) << key;
    }
  }
  // An enemy of a battle the recorder won gets no win; one of a battle the recorder lost does.
  EXPECT_NEAR(std::stod(got.at("vehicle 1 21 100")), 466.6666666, 1e-6);
  EXPECT_NEAR(std::stod(got.at("vehicle 2 31 100")), 2550.0, 1e-6);

  // A second pass finds only the rows that cannot be rated.
  EXPECT_EQ(backfill_personal_ratings(fixture.pool(), *loaded_slot()), 0U);
}

TEST(RatingBackfill, NothingLoadedOrNothingMissingTouchesNothing) {
  IndexFixture fixture;
  auto pool = fixture.pool();
  std::vector<std::string> statements;
  pool.set_statement_hook([&](std::string_view sql) { statements.emplace_back(sql); });
  const quillhaven::state::tab_state::PersonalRatingData empty;
  EXPECT_EQ(backfill_personal_ratings(pool, empty), 0U);
  // Without expected values the pass returns before it sends a single statement, not even a read.
  EXPECT_TRUE(statements.empty());

  IndexFixture rated("UPDATE replay_record SET self_pr = 1; UPDATE indexed_vehicle SET pr = 1;");
  auto rated_pool = rated.pool();
  // The list is shared with the first pool but was just shown to be empty, so what it holds from
  // here on comes from the rated database.
  rated_pool.set_statement_hook([&](std::string_view sql) { statements.emplace_back(sql); });
  qh_test::LogCapture log({"quillhaven::app"});
  const auto outcome = backfill_personal_ratings(rated_pool, *loaded_slot());
  EXPECT_EQ(outcome, 0U);
  log_backfill_outcome(outcome);
  EXPECT_TRUE(log.messages().empty());
  // Reading to look for unrated rows is allowed; opening a transaction or updating is not.
  for (const auto& sql : statements) EXPECT_FALSE(sql.starts_with("BEGIN") || sql.starts_with("UPDATE")) << sql;
}

TEST(RatingBackfill, AFailingUpdateStoresNothing) {
  // RAISE(ABORT) undoes only the statement that failed. Updates made earlier in the same pass
  // would remain unless the pass rolls back its whole transaction, which the final comparison
  // checks.
  IndexFixture fixture(
      "CREATE TRIGGER refuse BEFORE UPDATE ON indexed_vehicle WHEN OLD.arena_id = 7 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const std::string before = fixture.ratings();
  qh_test::LogCapture log({"quillhaven::app"});
  const auto outcome = backfill_personal_ratings(fixture.pool(), *loaded_slot());
  ASSERT_FALSE(outcome);
  log_backfill_outcome(outcome);
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
  EXPECT_TRUE(log.events()[0].message.starts_with("personal rating repair failed: index database error: "))
      << log.events()[0].message;
  EXPECT_EQ(fixture.ratings(), before);
}

TEST(RatingBackfill, ARatingWrittenMeanwhileWins) {
  IndexFixture fixture;
  // Applied directly, as if these rows had been found unrated earlier. Record 9 and the vehicle
  // row already hold 1234.5 and 999.0, so only record 1 is written and the count is 1.
  const std::vector<RatingUpdate> updates = {
      {RecordTarget{9}, 1.0}, {VehicleTarget{1, 24, 100}, 2.0}, {RecordTarget{1}, 3.0}};
  EXPECT_EQ(apply_personal_ratings(fixture.pool(), updates), 1U);
  const auto got = by_key(fixture.ratings(), '|');
  EXPECT_EQ(got.at("record 9"), "1234.5");
  EXPECT_EQ(got.at("vehicle 1 24 100"), "999.0");
  EXPECT_EQ(got.at("record 1"), "3.0");
}

TEST(RatingBackfill, StartsOncePerRunAndOnlyWithADatabase) {
  IndexFixture fixture;
  auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  auto slot = loaded_slot();
  bool started = false;
  qh_test::LogCapture log({"quillhaven::app"});
  EXPECT_FALSE(start_personal_rating_backfill(started, std::nullopt, slot, runtime));
  EXPECT_FALSE(started) << "a later arrival of the expected values can still start it";
  EXPECT_TRUE(start_personal_rating_backfill(started, fixture.pool(), slot, runtime));
  EXPECT_TRUE(started);
  EXPECT_FALSE(start_personal_rating_backfill(started, fixture.pool(), slot, runtime));
  // The pass runs on the runtime's thread, so the test polls for its message: at most 500 waits of
  // 10 ms, about five seconds.
  for (int i = 0; i < 500 && log.messages().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(log.messages().size(), 1U);
  EXPECT_TRUE(log.messages()[0].starts_with("filled "));
}
