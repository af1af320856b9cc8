/*
 * Checks the SQLite index of parsed replays by writing through the indexing functions and reading
 * back mostly through the sqlite3 shell, so the comparisons see what another program would find in
 * the file. Replays go in either one by one or queued in an IndexBatch, whose rows reach the
 * tables when it is flushed or when the queues are written out at program end. Generated
 * collisions hold the two ways against each other, and the summary tables kept by triggers are
 * compared with queries that compute them afresh. The generation counter outlives a single
 * database, so tests compare it with a value read just before.
 */
#include "quillhaven/task/indexing/replay_index.hpp"

#include "dovuzeruro/rpc/enums.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "krev_replays/replay_meta.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_run/output.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>

using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
namespace ev = krev_replay_insights::expected_values;
namespace vm = quillhaven_viewmodel::index_record;
using quillhaven_config::db::Connection;

namespace {

// The start time of the sample battle. Other times are given as offsets from it, such as the
// sniper window's edges or the indexing time one hour later, 1700003600.
constexpr std::int64_t kStart = 1700000000;

using qh_test::shell_output;

// A migrated index in a temporary directory of its own, so a test can make a fresh one for each
// case. The file path and the pool are built from the members above them, and the pool is
// destroyed before the directory.
struct IndexDb {
  krev_core::TempDir dir{"qh-replay-index"};
  fs::path file = dir.path() / "index.db";
  DbPool pool = *DbPool::connect(file, {});
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime = quillhaven_config::tables::Runtime::current_thread();

  IndexDb() {
    {
      // The block gives this connection back before sql() below asks the pool for one.
      auto conn = pool.acquire();
      EXPECT_TRUE(conn);
      auto migrated = quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations());
      EXPECT_TRUE(migrated) << migrated.error();
    }
    // The tests write their replays under SourceId{1}, so that source has to be present first.
    sql("INSERT INTO index_source (source_id, name, kind, root_path, added_at) VALUES (1, 'Live', 'live', '/r', 0)");
  }
  // Runs a script through the pool. A failed ASSERT leaves only this helper: the test is marked as
  // failed but goes on.
  void sql(const std::string& text) const {
    auto done = pool.with_connection([&](Connection& conn) { return conn.execute_script(text); });
    ASSERT_TRUE(done) << done.error().to_string();
  }
  // What the sqlite3 shell reads back, one row a line, "|" between columns and NULL as "NULL".
  std::string query(const std::string& select) const {
    // The statement sits inside double quotes on a shell command line, so it must use single
    // quotes for SQL text and hold no double quote, dollar sign or backtick.
    return shell_output("sqlite3 -cmd '.nullvalue NULL' '" + file.string() + "' \"" + select + "\"");
  }
  // Writes one replay at a fixed time, one hour after the battle. The result is a plain bool, so
  // the reason for a failure is found in the log and not here.
  bool index(const IndexableReplay& replay, ConstantsFit fit = ConstantsFit::Matched, bool overwrite = false,
             const ExpectedValuesSnapshot& values = nullptr) const {
    return index_parsed_replay(*runtime, pool, replay, SourceId{1}, Instant{kStart + 3600, 5}, values, fit, overwrite);
  }
};

IndexReportPlayer player(std::int64_t account, std::string name, std::string relation, std::uint64_t ship,
                         std::optional<std::uint64_t> damage) {
  IndexReportPlayer p;
  // Read before relation is moved into the vehicle further down; after that move the string can no
  // longer be relied on.
  p.row.is_self = relation == "self";
  p.row.account_id = static_cast<std::uint64_t>(account);
  p.row.survived = true;
  p.row.has_server_results = damage.has_value();
  p.row.server_damage = damage.value_or(0);
  p.row.server_kills = 1;
  auto& v = p.row.vehicle;
  v.account_id = account;
  v.player_name = std::move(name);
  v.clan = "CLN";
  v.ship_id = ship;
  v.ship_index = "PXSC001";
  v.ship_name = "Ship";
  v.nation = "usa";
  v.species = "Destroyer";
  v.tier = 8;
  v.relation = std::move(relation);
  v.survived = true;
  v.damage = damage;
  // Kills follow damage: a player without a damage figure has neither, which is how a recording
  // without server results looks.
  v.kills = damage ? std::optional<std::uint64_t>(1) : std::nullopt;
  return p;
}

// Self (10) won in ship 100; an account-0 ally in division 5; an enemy (30) with results and no rating; a bot.
IndexableReplay sample_replay(const fs::path& path) {
  IndexableReplay replay;
  replay.path = path;
  replay.meta_self_ship_id = 100;
  // Arena 77, build 12345 and mode 7 are the values the tests look for in indexed_match.
  replay.battle = IndexBattle{77, 12345, 7, 0, 0};
  IndexReport report;
  report.header.map = "Islands";
  report.header.game_mode = "Domination";
  report.header.game_type = "RandomBattle";
  report.header.match_group = "pvp";
  report.header.timestamp = kStart;
  auto self = player(10, "Alpha", "self", 100, 1000);
  self.row.vehicle.pr = 1500.0;
  self.row.personal_rating = 1500.0;
  self.row.personal_rating_band = 4;
  self.row.vehicle.division_id = 5;
  auto ally = player(0, "Hidden", "ally", 200, std::nullopt);
  ally.row.vehicle.division_id = 5;
  ally.disconnected = true;
  auto enemy = player(30, "Sky_Walker", "enemy", 100, 2000);
  auto bot = player(40, "Bot", "enemy", 100, 5);
  // An excluded player gets no indexed_vehicle row, so the four players here make three rows.
  bot.row.excluded = true;
  report.players = {self, ally, enemy, bot};
  replay.report = std::move(report);
  return replay;
}

// The replay file has to exist on disk because its modification time is stored with the record.
// Its contents do not matter, since the parsed replay is supplied by sample_replay.
struct Fixture : ::testing::Test {
  IndexDb db;
  fs::path replay_file = db.dir.path() / "a.krevreplay";
  void SetUp() override { std::ofstream(replay_file) << "replay"; }
};

TEST_F(Fixture, WritesTheThreeTablesAsTheShellReadsThem) {
  const std::uint64_t generation = replay_index_generation();
  ASSERT_TRUE(db.index(sample_replay(replay_file)));
  EXPECT_EQ(replay_index_generation(), generation + 1) << "each written replay moves the generation on";
  EXPECT_EQ(db.query("SELECT * FROM indexed_match"), "77|1700000000|Islands|Domination|RandomBattle|pvp|12345|7\n");
  // Read with the same function the index uses, so the expected row does not depend on when the
  // test runs.
  const auto mtime = file_mtime_seconds(replay_file);
  ASSERT_TRUE(mtime);
  EXPECT_EQ(
      db.query("SELECT arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id, "
               "self_survived, self_damage, self_kills, self_pr, results_available, indexed_at FROM "
               "replay_record"),
      "77|1|" + replay_file.string() + "|" + std::to_string(*mtime) + "|win|10|100|1|1000|1|1500.0|1|1700003600\n");
  // Hidden has no results, so damage and rating are NULL rather than zero. The sniper column is
  // NULL for the whole battle because no login was observed.
  EXPECT_EQ(db.query("SELECT account_id, player_name, relation, division_id, damage, pr, disconnected, "
                     "is_stream_sniper FROM indexed_vehicle ORDER BY account_id"),
            "0|Hidden|ally|5|NULL|NULL|1|NULL\n"
            "10|Alpha|self|5|1000|1500.0|0|NULL\n"
            "30|Sky_Walker|enemy|NULL|2000|NULL|0|NULL\n");
  EXPECT_EQ(db.query("PRAGMA foreign_key_check"), "");
}

// A mismatched write leaves damage and rating NULL where nothing was stored, but does not take
// away what a matched write put there. A matched write fills the gaps a mismatched one left. An
// unknown mode clears the stored 7 only with overwrite; without it the 7 stays.
TEST_F(Fixture, ConflictsFollowTheFitAndTheOverwriteChoice) {
  struct Case {
    const char* name;
    std::vector<std::pair<ConstantsFit, bool>> runs;  // fit, overwrite_derived, in order
    bool unknown_mode_last;
    const char* expected;  // self damage|pr|results_available|game_mode_id
  };
  const Case cases[] = {
      {"matched then mismatched",
       {{ConstantsFit::Matched, false}, {ConstantsFit::Mismatched, false}},
       false,
       "1000|1500.0|1|7\n"},
      {"mismatched first", {{ConstantsFit::Mismatched, false}}, false, "NULL|NULL|0|7\n"},
      {"mismatched then matched",
       {{ConstantsFit::Mismatched, false}, {ConstantsFit::Matched, false}},
       false,
       "1000|1500.0|1|7\n"},
      {"overwrite with unknown mode",
       {{ConstantsFit::Matched, false}, {ConstantsFit::Matched, true}},
       true,
       "1000|1500.0|1|NULL\n"},
      {"keep with unknown mode",
       {{ConstantsFit::Matched, false}, {ConstantsFit::Matched, false}},
       true,
       "1000|1500.0|1|7\n"},
  };
  for (const auto& c : cases) {
    // Each case needs an empty index, since a row left by the case before would itself be a
    // conflict.
    IndexDb fresh;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      auto replay = sample_replay(replay_file);
      // Only the last write lacks the mode, so the first has already stored 7 for it to keep or
      // clear.
      if (c.unknown_mode_last && i + 1 == c.runs.size()) replay.battle->game_mode_id.reset();
      ASSERT_TRUE(fresh.index(replay, c.runs[i].first, c.runs[i].second)) << c.name;
    }
    // The tables are joined without conditions between them. That works because the database holds
    // one match and one record, so filtering on account 10 leaves a single row.
    EXPECT_EQ(fresh.query("SELECT v.damage, v.pr, r.results_available, m.game_mode_id FROM indexed_vehicle v, "
                          "replay_record r, indexed_match m WHERE v.account_id = 10"),
              c.expected)
        << c.name;
  }
}

// Players without a rating get one computed from the expected values of their ship. The
// computation needs to know who won, while the stored outcome is the recorder's, so it has to be
// turned round for the enemy.
TEST_F(Fixture, RatingFillInCountsAWinOnlyForTheWinningSide) {
  auto data = ev::ExpectedValuesData::from_json(
      R"({"time": 1, "data": {"100": {"average_damage_dealt": 1500.0, "average_frags": 1.0, "win_rate": 50.0},
          "200": {"average_damage_dealt": 1000.0, "average_frags": 1.0, "win_rate": 50.0}}})");
  ASSERT_TRUE(data);
  const auto values = std::make_shared<const ev::ExpectedValuesData>(std::move(*data));
  auto replay = sample_replay(replay_file);
  // The row's personal_rating still reads 1500.0. Clearing the band and the vehicle's pr is enough
  // for the fill-in to treat the recorder as unrated.
  replay.report->players[0].row.personal_rating_band.reset();  // the self row has no rating of its own
  replay.report->players[0].row.vehicle.pr.reset();
  replay.report->players[1].row.has_server_results = true;  // the ally has results
  // The row's server_damage stays 0, so the rating expected below for 500 damage shows that the
  // vehicle's figure is the one used.
  replay.report->players[1].row.vehicle.damage = 500;
  replay.report->players[1].row.vehicle.kills = 1;
  ASSERT_TRUE(db.index(replay, ConstantsFit::Matched, false, values));

  // The rating of a single battle with one kill, computed by the same library the index uses. The
  // test therefore checks which inputs are passed, not the formula.
  const auto rating = [&](std::uint64_t ship, std::uint64_t damage, bool won) {
    const std::array<ev::ShipBattleTotals, 1> totals = {ev::ShipBattleTotals{ship, damage, 1, 1, won ? 1U : 0U}};
    return ev::ExpectedValuesData::rating(values.get(), totals)->value;
  };
  // The shell prints 15 digits: a rating computed with the other side's result is far off that.
  const auto stored = [&](const std::string& where) {
    return std::stod(db.query("SELECT pr FROM indexed_vehicle WHERE " + where));
  };
  // The recorder won: the recorder and the ally count a win, the enemy a loss.
  EXPECT_NEAR(std::stod(db.query("SELECT self_pr FROM replay_record")), rating(100, 1000, true), 1e-6);
  EXPECT_NEAR(stored("account_id = 0"), rating(200, 500, true), 1e-6);
  EXPECT_NEAR(stored("account_id = 30"), rating(100, 2000, false), 1e-6);
  // Guards the check above: if a win and a loss rated alike, storing the wrong side's result would
  // go unnoticed.
  EXPECT_NE(rating(100, 2000, false), rating(100, 2000, true));
  // The report's own rating of the recorder is not touched by the fill-in; a draw is nobody's win.
  EXPECT_EQ(db.query("SELECT pr IS NULL FROM indexed_vehicle WHERE account_id = 10"), "0\n");
  EXPECT_FALSE(vm::vehicle_side_won("draw", "enemy", "self"));
  EXPECT_FALSE(vm::vehicle_side_won("draw", "self", "self"));
  // The outcome is told from the recorder's side, so a loss for the recorder is a win for the
  // enemy.
  EXPECT_TRUE(vm::vehicle_side_won("loss", "enemy", "self"));
}

// The window runs from 120 seconds before the battle's start to 1200 seconds after it, both ends
// included: -121 and 1201 fall outside, -120 and 1200 inside. With no login in the window the mark
// stays NULL, meaning unknown. With some login but no match it is 0. Account 0 stays NULL in all
// the cases. Sky_Walker matches both sky_walker and skywalker, so case and underscores do not
// count, and when skywalker_tv is there too, sky_walker is the login stored.
TEST_F(Fixture, SnipersAreMarkedFromLoginsInsideTheWindow) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int64_t>> observations;
    const char* expected;  // account|is_stream_sniper|login for accounts 0, 10, 30
  };
  const Case cases[] = {
      {"no observation", {}, "0|NULL|NULL\n10|NULL|NULL\n30|NULL|NULL\n"},
      {"outside the window",
       {{"sky_walker", kStart - 121}, {"sky_walker", kStart + 1201}},
       "0|NULL|NULL\n10|NULL|NULL\n30|NULL|NULL\n"},
      {"none matches", {{"somebody_else", kStart}}, "0|NULL|NULL\n10|0|NULL\n30|0|NULL\n"},
      {"first edge",
       {{"skywalker_tv", kStart}, {"sky_walker", kStart - 120}},
       "0|NULL|NULL\n10|0|NULL\n30|1|sky_walker\n"},
      {"last edge", {{"skywalker", kStart + 1200}}, "0|NULL|NULL\n10|0|NULL\n30|1|skywalker\n"},
  };
  for (const auto& c : cases) {
    IndexDb fresh;
    for (const auto& [login, seen] : c.observations) {
      fresh.sql("INSERT INTO twitch_observation (login, seen_at) VALUES ('" + login + "', " + std::to_string(seen) +
                ")");
    }
    ASSERT_TRUE(fresh.index(sample_replay(replay_file))) << c.name;
    EXPECT_EQ(fresh.query("SELECT account_id, is_stream_sniper, sniper_twitch_login FROM indexed_vehicle ORDER BY "
                          "account_id"),
              c.expected)
        << c.name;
  }
}

// Sniper marks are an extra: when their lookup fails, the battle must still be indexed, with the
// marks left NULL and one warning logged. The dropped table makes that lookup fail in both ways of
// writing.
TEST_F(Fixture, FailedObservationQueryStillWritesTheRows) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "in a batch" : "one by one");
    IndexDb fresh;
    fresh.sql("DROP TABLE twitch_observation");
    qh_test::LogCapture log({"quillhaven::replay_index"});
    if (batched) {
      IndexBatch batch(fresh.pool);
      auto rows = prepare_index_rows(sample_replay(replay_file), SourceId{1}, Instant{kStart, 0}, nullptr,
                                     ConstantsFit::Matched);
      ASSERT_TRUE(rows);
      batch.add(std::move(*rows), false, ConstantsFit::Matched);
      auto flushed = batch.flush();
      ASSERT_TRUE(flushed) << flushed.error().to_string();
      EXPECT_EQ(flushed->written, 1U);
    } else {
      ASSERT_TRUE(fresh.index(sample_replay(replay_file)));
    }
    // An ASSERT, because the next lines read the first event and must not do so on an empty log.
    ASSERT_EQ(log.events().size(), 1U);
    EXPECT_EQ(log.events()[0].level, spdlog::level::warn);
    EXPECT_TRUE(log.messages()[0].starts_with(
        "failed to fetch twitch observations for sniper detection: index database error: "))
        << log.messages()[0];
    // count of a column skips NULLs, so this reads as three rows of which none has a mark.
    EXPECT_EQ(fresh.query("SELECT count(*), count(is_stream_sniper) FROM indexed_vehicle"), "3|0\n");
  }
}

TEST_F(Fixture, ReplayWithoutReportWritesNothing) {
  qh_test::LogCapture log({"quillhaven::replay_index"});
  auto replay = sample_replay(replay_file);
  replay.report.reset();
  // This form returns the error to its caller and logs nothing. The call through db.index below
  // turns the same error into false and a log line, which is why two attempts leave one message.
  const auto indexed = index_replay(*db.runtime, db.pool, replay, SourceId{1}, Instant{kStart, 0}, nullptr,
                                    ConstantsFit::Matched, false);
  ASSERT_FALSE(indexed);
  EXPECT_EQ(indexed.error().to_string(), "replay carries no parsed report to index");
  EXPECT_FALSE(db.index(replay));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"failed to index replay: replay carries no parsed report to index"});
  // The sum covers the match table too: the missing report is noticed before the first row is
  // written.
  EXPECT_EQ(db.query("SELECT (SELECT count(*) FROM indexed_match) + (SELECT count(*) FROM replay_record)"), "0\n");
}

// The match is written ahead of the transaction that holds the vehicles and the record. When
// account 30 is refused, the vehicles of accounts 0 and 10 and the record are rolled back with it,
// while the match row stays, hence 1|0|0.
TEST_F(Fixture, FailedVehicleTransactionKeepsOnlyTheMatch) {
  db.sql(
      "CREATE TRIGGER refuse BEFORE INSERT ON indexed_vehicle WHEN NEW.account_id = 30 BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END");
  const std::uint64_t generation = replay_index_generation();
  const auto indexed = index_replay(*db.runtime, db.pool, sample_replay(replay_file), SourceId{1}, Instant{kStart, 0},
                                    nullptr, ConstantsFit::Matched, false);
  ASSERT_FALSE(indexed);
  EXPECT_EQ(replay_index_generation(), generation) << "a failed write leaves it";
  EXPECT_TRUE(indexed.error().to_string().starts_with("failed to write replay index rows: index database error: "))
      << indexed.error().to_string();
  EXPECT_EQ(db.query("SELECT (SELECT count(*) FROM indexed_match), (SELECT count(*) FROM indexed_vehicle), "
                     "(SELECT count(*) FROM replay_record)"),
            "1|0|0\n");
}

TEST_F(Fixture, MissingPathSelfAndOldFilesLeaveColumnsEmpty) {
  qh_test::LogCapture log({"quillhaven::replay_index"});
  auto no_path = sample_replay(replay_file);
  no_path.path.reset();
  no_path.meta_self_ship_id.reset();
  // The vehicle's relation still says "self", so the NULL self_account_id below shows that the
  // recorder is found by is_self.
  no_path.report->players[0].row.is_self = false;
  no_path.battle->game_mode_id.reset();
  no_path.battle->unrecognised_mode_id = 99;
  no_path.battle->build = 0;
  ASSERT_TRUE(db.index(no_path, ConstantsFit::Mismatched));
  // The expected line begins with an empty column: a missing path is stored as an empty string,
  // whereas the other missing values are NULL. A build of 0 counts as missing as well and becomes
  // NULL in the match.
  EXPECT_EQ(db.query("SELECT replay_path, file_mtime, self_account_id, self_ship_id, self_survived, self_damage, "
                     "self_pr, results_available FROM replay_record"),
            "|NULL|NULL|NULL|NULL|NULL|NULL|0\n");
  EXPECT_EQ(db.query("SELECT version_build, game_mode_id FROM indexed_match"), "NULL|NULL\n");
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"replay for arena 77: unrecognised game mode id 99; game_mode_id will stay unset",
                                      "suppressing results for arena 77: constants do not match this build "
                                      "fit=Mismatched"}));

  // Puts the file's time 100 seconds before 1970. Such a time gives no value, just as a missing
  // file does, so no negative number reaches the index.
  const struct timespec before_1970[2] = {{-100, 0}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, replay_file.c_str(), before_1970, 0), 0);
  EXPECT_EQ(file_mtime_seconds(replay_file), std::nullopt);
  EXPECT_EQ(file_mtime_seconds(db.dir.path() / "missing"), std::nullopt);
}

// One battle as Alpha recorded it with its results, and as Foe of the other side recorded it without them.
IndexableReplay two_sided_recording(const fs::path& path, bool by_alpha) {
  IndexableReplay replay;
  replay.path = path;
  replay.meta_self_ship_id = by_alpha ? 100 : 300;
  replay.battle = IndexBattle{77, 12345, 7, 0, by_alpha ? std::optional<std::uint8_t>(0) : std::nullopt};
  replay.results_unavailable = !by_alpha;
  IndexReport report;
  report.header.map = "Islands";
  report.header.game_mode = "Domination";
  report.header.game_type = "RandomBattle";
  report.header.match_group = "pvp";
  report.header.timestamp = kStart;
  // Drops the damage figure when Foe is the recorder, and player() then leaves out the kills too.
  // The relations below turn round as well: Alpha and Mate are enemies in Foe's recording.
  const auto with = [&](std::optional<std::uint64_t> damage) { return by_alpha ? damage : std::nullopt; };
  report.players = {player(10, "Alpha", by_alpha ? "self" : "enemy", 100, with(2334)),
                    player(11, "Mate", by_alpha ? "ally" : "enemy", 200, with(1200)),
                    player(30, "Foe", by_alpha ? "enemy" : "self", 300, with(1500))};
  replay.report = std::move(report);
  return replay;
}

// Whichever of the two recordings is indexed last, and after the one without results leaves the folder, the
// players keep their figures and the battle's row is Alpha's, so the searches about them find it.
TEST_F(Fixture, ARecordingWithoutResultsKeepsTheFiguresAnotherRecordingGave) {
  const fs::path alpha_file = db.dir.path() / "alpha.krevreplay";
  const fs::path foe_file = db.dir.path() / "foe.krevreplay";
  std::ofstream(alpha_file) << "replay";
  std::ofstream(foe_file) << "replay";
  // Runs a search and returns the file names it found, each followed by a space. A single hit
  // therefore reads "alpha.krevreplay " with the space, and a second hit would change the text.
  const auto found = [](const IndexDb& in, const char* text) {
    const auto expr = quillhaven_config::query::parse_query(text, quillhaven_config::query::Instant{0, 0}).value();
    auto results = quillhaven_config::index::search_matches(in.pool, expr, {}, quillhaven_config::index::SearchSortKey::Date,
                                                            quillhaven_config::index::SortDirection::Descending);
    EXPECT_TRUE(results) << text;
    std::string out;
    for (const auto& row : results->rows) out += fs::path(row.replay_path).filename().string() + " ";
    return out;
  };
  const auto check = [&](const IndexDb& in) {
    EXPECT_EQ(in.query("SELECT account_id, damage, kills FROM indexed_vehicle ORDER BY account_id"),
              "10|2334|1\n11|1200|1\n30|1500|1\n");
    // Joining on the summary's record_id shows which recording stands for the battle: 2334 is
    // Alpha's damage, so the summary has to point at Alpha's record.
    EXPECT_EQ(in.query("SELECT s.self_damage, r.results_available FROM indexed_match_summary s JOIN replay_record r "
                       "ON r.record_id = s.record_id"),
              "2334|1\n");
    // Seen from Alpha's side, Alpha's 2334 meets 2000, Mate's 1200 meets 900, and Foe's 1500 just
    // meets its bound. All three players reach 1000, which satisfies the count of two.
    for (const char* text : {"me.damage>=2000", "ally.damage>=900", "count(damage>=1000)>=2", "enemy.damage>=1500",
                             "me.name=Alpha"}) {
      EXPECT_EQ(found(in, text), "alpha.krevreplay ") << text;
    }
  };
  for (const bool alpha_last : {false, true}) {
    SCOPED_TRACE(alpha_last ? "Alpha's recording last" : "Foe's recording last");
    IndexDb fresh;
    // Yields the indexing order: with alpha_last false the values are true then false, so Alpha is
    // written first and Foe last, and the other way round when it is true.
    for (const bool by_alpha : {!alpha_last, alpha_last}) {
      ASSERT_TRUE(fresh.index(two_sided_recording(by_alpha ? alpha_file : foe_file, by_alpha)));
    }
    check(fresh);
    const std::vector<std::string> gone = {foe_file.string()};
    // A failed removal counts as 0 here and so fails the assertion along with a removal that found
    // nothing.
    ASSERT_EQ(remove_replay_records(fresh.pool, SourceId{1}, gone).value_or(0), 1U);
    check(fresh);
  }
}

// A file indexed again now holds another battle: the battle it held goes with its players, unless another
// file still records it; one by one and in a batch alike.
TEST_F(Fixture, AFileThatNowHoldsAnotherBattleTakesItsOldBattleAlong) {
  const fs::path other_file = db.dir.path() / "other.krevreplay";
  std::ofstream(other_file) << "replay";
  const auto battle = [](const fs::path& path, std::uint64_t arena) {
    auto replay = sample_replay(path);
    replay.battle->arena_id = arena;
    return replay;
  };
  // For each battle left: its arena, how many players it has and how many summary rows. A battle
  // in good order reads 3|1 after its arena.
  const std::string battles =
      "SELECT m.arena_id, (SELECT count(*) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), (SELECT "
      "count(*) FROM indexed_match_summary s WHERE s.arena_id = m.arena_id) FROM indexed_match m ORDER BY m.arena_id";
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "in a batch" : "one by one");
    IndexDb fresh;
    // The limits are far above what the test queues, so nothing falls due by itself and each write
    // below flushes explicitly.
    IndexBatch batch(fresh.pool, {100, std::chrono::hours(1), 1000});
    const auto write = [&](const IndexableReplay& replay) {
      if (!batched) return fresh.index(replay);
      batch.add(*build_index_rows(replay, SourceId{1}, Instant{kStart, 0}, ConstantsFit::Matched), false,
                ConstantsFit::Matched);
      return batch.flush().has_value();
    };
    // The same file holds battle 1 and then battle 2. No other file records battle 1, so it goes
    // with its three players and its summary, leaving 2|3|1.
    ASSERT_TRUE(write(battle(replay_file, 1)));
    ASSERT_TRUE(write(battle(replay_file, 2)));
    EXPECT_EQ(fresh.query(battles), "2|3|1\n");
    ASSERT_TRUE(write(battle(other_file, 3)));
    // Moves the file from battle 2 to battle 3, which the other file already records. Battle 2
    // goes, and the shared battle still has three players, not six.
    ASSERT_TRUE(write(battle(replay_file, 3)));
    EXPECT_EQ(fresh.query(battles), "3|3|1\n");
    ASSERT_TRUE(write(battle(replay_file, 4)));
    EXPECT_EQ(fresh.query(battles), "3|3|1\n4|3|1\n") << "battle 3 is still the other file's";
    // Cuts the temporary directory out of the paths so that the expected text is the same on each
    // run.
    EXPECT_EQ(fresh.query("SELECT replace(replay_path, '" + db.dir.path().string() +
                          "/', ''), arena_id FROM replay_record ORDER BY arena_id"),
              "other.krevreplay|3\na.krevreplay|4\n");
  }
}

// Replays that collide the way a real folder's do: battles recorded from both sides, a file indexed again,
// players meeting again in one ship, with and without results, under both fits and both overwrite choices.
struct GeneratedReplay {
  IndexableReplay replay;
  ConstantsFit fit;
  bool overwrite;
};
std::vector<GeneratedReplay> generated_replays(const fs::path& folder, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  // Gives a number from 0 to n - 1. A seed repeats its replays from run to run of one build, but
  // calls inside one argument list may be evaluated in another order by another compiler. The
  // comparisons do not suffer, since both databases are fed the same list.
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::vector<GeneratedReplay> out;
  for (std::size_t i = 0; i < count; ++i) {
    IndexableReplay replay;
    // With a count of 60 there are 31 possible names, so at least 29 replays reuse a path that
    // came earlier.
    replay.path = folder / ("r" + std::to_string(pick(count / 2 + 1)) + ".krevreplay");
    replay.meta_self_ship_id = 100 + pick(3);
    // Twelve arenas for the whole list, so battles are recorded many times over.
    const std::uint64_t arena = 1 + pick(12);
    replay.battle = IndexBattle{arena, pick(2) == 0 ? 0U : 12345U,
                                pick(4) == 0 ? std::nullopt : std::optional<std::int32_t>(pick(30)), pick(50),
                                pick(4) == 0 ? std::nullopt : std::optional<std::uint8_t>(pick(3))};
    replay.results_unavailable = pick(5) == 0;
    IndexReport report;
    // Map and time follow from the arena, so recordings of one battle agree on them. The game type
    // is picked afresh each time, so recordings can disagree there and the conflict rules have
    // work to do.
    report.header.map = "Map" + std::to_string(arena % 4);
    report.header.game_mode = "Domination";
    report.header.game_type = pick(2) == 0 ? "RandomBattle" : "ClanBattle";
    report.header.match_group = "pvp";
    report.header.timestamp = kStart + static_cast<std::int64_t>(arena) * 60;
    const unsigned players = 2 + pick(7);
    for (unsigned p = 0; p < players; ++p) {
      // The first player is the recorder, account 10. The others come from 0 to 19, so a battle
      // may hold the hidden account 0, the recorder's account a second time, or one account in
      // several ships.
      const std::int64_t account = p == 0 ? 10 : static_cast<std::int64_t>(pick(20));
      // Now and then a player renamed since, or in another clan: the account summaries follow the names.
      auto row = player(account, "Player_" + std::to_string(account) + (pick(6) == 0 ? "r" : ""),
                        p == 0    ? "self"
                        : pick(2) ? "ally"
                                  : "enemy",
                        100 + pick(3), pick(3) == 0 ? std::nullopt : std::optional<std::uint64_t>(100 * pick(90)));
      if (pick(3) == 0) {
        // The vehicle, the row and the band are set together, as in a report that carries its own
        // rating. Players passed over here stay unrated.
        row.row.vehicle.pr = 900.0 + pick(900);
        row.row.personal_rating = *row.row.vehicle.pr;
        row.row.personal_rating_band = 3;
      }
      if (pick(3) == 0) row.row.vehicle.division_id = 1 + pick(3);
      if (pick(6) == 0) row.row.vehicle.clan = "NEW";
      row.row.excluded = pick(8) == 0;
      row.disconnected = pick(6) == 0;
      report.players.push_back(std::move(row));
    }
    replay.report = std::move(report);
    out.push_back({std::move(replay), pick(4) == 0 ? ConstantsFit::Mismatched : ConstantsFit::Matched, pick(3) == 0});
  }
  return out;
}

// The written tables and the summaries their triggers keep, with what the free-text index finds.
std::string index_tables(const IndexDb& db) {
  return db.query("SELECT * FROM indexed_match ORDER BY arena_id") + "--\n" +
         db.query("SELECT * FROM indexed_vehicle ORDER BY arena_id, account_id, ship_id") + "--\n" +
         db.query("SELECT * FROM replay_record ORDER BY record_id") + "--\n" +
         db.query("SELECT * FROM indexed_account ORDER BY account_id") + "--\n" +
         db.query("SELECT * FROM indexed_account_name ORDER BY account_id, player_name") + "--\n" +
         db.query("SELECT * FROM indexed_self_ship ORDER BY ship_id") + "--\n" +
         db.query("SELECT * FROM indexed_match_summary ORDER BY arena_id") + "--\n" +
         db.query("SELECT rowid FROM indexed_match_text WHERE indexed_match_text MATCH 'layer_1' ORDER BY rowid") +
         db.query("SELECT rowid FROM indexed_match_text WHERE indexed_match_text MATCH 'Map2' ORDER BY rowid");
}

// Every summary row (and record side) that differs from what its definition gives over the written tables,
// one a line; empty when the triggers kept them all. An account's latest name need only be one of its rows in
// its latest battle.
std::string summaries_off_their_definitions(const IndexDb& db) {
  const std::string names = "SELECT account_id, player_name, battles FROM indexed_account_name";
  // Battles are counted by distinct arena because one account can have several ships in a battle.
  // Account 0 is left out, as it stands for hidden players and not for one person.
  const std::string names_defined =
      "SELECT account_id, player_name, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0 "
      "GROUP BY account_id, player_name";
  const std::string accounts = "SELECT account_id, battles, latest_at, latest_arena FROM indexed_account";
  // Picking a single latest arena is free of ties here: each generated arena has a timestamp of
  // its own, one minute after the arena before it.
  const std::string accounts_defined =
      "SELECT v.account_id, COUNT(DISTINCT v.arena_id), MAX(m.timestamp), (SELECT l.arena_id FROM indexed_vehicle l "
      "JOIN indexed_match lm ON lm.arena_id = l.arena_id WHERE l.account_id = v.account_id ORDER BY lm.timestamp "
      "DESC LIMIT 1) FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id WHERE v.account_id <> 0 "
      "GROUP BY v.account_id";
  const std::string ships = "SELECT ship_id, battles FROM indexed_self_ship";
  const std::string ships_defined =
      "SELECT self_ship_id, COUNT(DISTINCT arena_id) FROM replay_record WHERE self_ship_id IS NOT NULL GROUP BY "
      "self_ship_id";
  const std::string matches =
      "SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary";
  // Unlike the others, this definition is not spelled out here but read from
  // indexed_match_summary_source in the database.
  const std::string matches_defined =
      "SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM "
      "indexed_match_summary_source";
  const std::string sides = "SELECT record_id, self_relation FROM replay_record";
  // When the recorder's account appears in several ships of a battle, the row with the lowest
  // ship_id gives the side.
  const std::string sides_defined =
      "SELECT r.record_id, (SELECT s.relation FROM indexed_vehicle s WHERE s.arena_id = r.arena_id AND "
      "s.account_id = r.self_account_id ORDER BY s.ship_id LIMIT 1) FROM replay_record r";
  std::string sql;
  // EXCEPT finds only the rows its left side has in surplus, so both directions are needed: a
  // stale row shows up as 'kept', a missing one as 'defined', and a wrong figure as one of each.
  // NULLs count as equal in it.
  const auto both_ways = [&](const std::string& what, const std::string& kept, const std::string& defined) {
    sql += "SELECT 'kept " + what + "', * FROM (" + kept + " EXCEPT " + defined + "); ";
    sql += "SELECT 'defined " + what + "', * FROM (" + defined + " EXCEPT " + kept + "); ";
  };
  both_ways("name", names, names_defined);
  both_ways("account", accounts, accounts_defined);
  both_ways("ship", ships, ships_defined);
  both_ways("match", matches, matches_defined);
  both_ways("side", sides, sides_defined);
  // Compared with IS, because a plain equals sign would not match a NULL name or clan with another
  // NULL.
  sql +=
      "SELECT 'latest name', account_id FROM indexed_account a WHERE NOT EXISTS (SELECT 1 FROM indexed_vehicle v "
      "WHERE v.account_id = a.account_id AND v.arena_id = a.latest_arena AND v.player_name IS a.latest_name AND "
      "v.clan IS a.latest_clan);";
  // The text index holds the summaries' texts: its own check fails the statement otherwise.
  db.sql("INSERT INTO indexed_match_text (indexed_match_text) VALUES ('integrity-check')");
  return db.query(sql);
}

// Queues each replay as the indexing jobs do, writing whenever the batch is due, and the rest at the end;
// after each write the summaries agree with their definitions when `checked` is given.
void index_in_batches(IndexBatch& batch, const std::vector<GeneratedReplay>& replays,
                      const IndexDb* checked = nullptr) {
  const auto check = [&] {
    if (checked != nullptr) {
      EXPECT_EQ(summaries_off_their_definitions(*checked), "");
    }
  };
  for (const auto& [replay, fit, overwrite] : replays) {
    // Uses the same time as IndexDb::index, so that indexed_at agrees when the two databases are
    // compared.
    auto rows = prepare_index_rows(replay, SourceId{1}, Instant{kStart + 3600, 5}, nullptr, fit);
    ASSERT_TRUE(rows) << rows.error().to_string();
    // add() returns true once the batch is due, and writing it is left to the caller.
    if (batch.add(std::move(*rows), overwrite, fit)) {
      ASSERT_TRUE(batch.flush());
      check();
    }
  }
  auto last = batch.flush();
  ASSERT_TRUE(last) << last.error().to_string();
  EXPECT_TRUE(last->failed.empty());
  check();
}

TEST(IndexBatch, BatchesWriteTheRowsTheOneByOneWritesDo) {
  for (const unsigned seed : {1U, 2U, 3U}) {
    IndexDb one_by_one;
    IndexDb batched;
    // Sightings that mark some players of the earlier battles, one of them twice.
    for (const IndexDb* db : {&one_by_one, &batched}) {
      // Battles start at one-minute steps, and a login counts up to 120 seconds before the start.
      // The login at 300 thus reaches arenas 1 to 7, the one at 100 arenas 1 to 3, and the one at
      // 400 arenas 1 to 8. Arenas 9 to 12 have no login in their window and keep NULL marks.
      db->sql("INSERT INTO twitch_observation (login, seen_at) VALUES ('player_3', " + std::to_string(kStart + 300) +
              "), ('player_7', " + std::to_string(kStart + 100) + "), ('player_3r', " + std::to_string(kStart + 400) +
              ")");
    }
    // Both databases index the paths of this one list, so replay_path agrees although their
    // directories differ. The files do not exist, which leaves the modification time NULL in both.
    const auto replays = generated_replays(one_by_one.dir.path(), 60, seed);
    for (const auto& [replay, fit, overwrite] : replays) {
      ASSERT_TRUE(one_by_one.index(replay, fit, overwrite));
      EXPECT_EQ(summaries_off_their_definitions(one_by_one), "") << "seed " << seed;
    }
    const std::uint64_t generation = replay_index_generation();
    // Due at seven replays, so sixty make eight full batches and leave four for the final flush.
    // Batch edges therefore fall between replays that share a battle or a path.
    IndexBatch batch(batched.pool, {7, std::chrono::hours(1), 1000});
    index_in_batches(batch, replays, &batched);
    // The generation moves once for each replay, not once for each flush.
    EXPECT_EQ(replay_index_generation(), generation + replays.size()) << seed;
    // The helper looks at the refused replays of the last flush alone; this count covers the
    // earlier flushes too.
    EXPECT_EQ(batch.lost(), 0U);
    const std::string expected = index_tables(one_by_one);
    EXPECT_GT(expected.size(), 1000U) << "the inputs fill the tables";
    EXPECT_EQ(index_tables(batched), expected) << "seed " << seed;
  }
}

// Replays leave the index a few at a time, in no order: what they leave behind keeps every summary as its
// definition gives it, and a battle goes with its players once no replay records it.
TEST(IndexBatch, RemovedReplaysLeaveTheSummariesAsTheirDefinitionsGiveThem) {
  for (const unsigned seed : {4U, 5U}) {
    SCOPED_TRACE(seed);
    IndexDb db;
    const auto replays = generated_replays(db.dir.path(), 60, seed);
    for (const auto& [replay, fit, overwrite] : replays) ASSERT_TRUE(db.index(replay, fit, overwrite));
    std::vector<std::string> paths;
    for (const auto& [replay, fit, overwrite] : replays) paths.push_back(replay.path->string());
    // Sorted first because unique() drops only neighbouring duplicates. The shuffle then takes the
    // order away again, using the seed so that a failure can be repeated.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::shuffle(paths.begin(), paths.end(), std::mt19937(seed));
    paths.push_back(paths.front());  // one already removed: nothing to do
    const std::string records = "SELECT COUNT(*) FROM replay_record";
    // No battle is left without a record, neither by a path indexed again for another battle nor by removals.
    const std::string unrecorded =
        "SELECT arena_id FROM indexed_match m WHERE NOT EXISTS (SELECT 1 FROM replay_record r WHERE r.arena_id = "
        "m.arena_id) UNION SELECT arena_id FROM indexed_vehicle v WHERE NOT EXISTS (SELECT 1 FROM replay_record r "
        "WHERE r.arena_id = v.arena_id)";
    EXPECT_EQ(db.query(unrecorded), "");
    for (std::size_t at = 0; at < paths.size(); at += 4) {
      // The last group may hold fewer than four paths, and the span must not reach past the end of
      // the list.
      const std::span<const std::string> some(paths.data() + at, std::min<std::size_t>(4, paths.size() - at));
      // Success is required rather than a number of removed records, since the path repeated at
      // the end of the list has nothing left to remove.
      ASSERT_TRUE(remove_replay_records(db.pool, SourceId{1}, some));
      EXPECT_EQ(summaries_off_their_definitions(db), "") << "after " << at + some.size();
      EXPECT_EQ(db.query(unrecorded), "");
    }
    EXPECT_EQ(db.query(records), "0\n");
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM indexed_match_summary"), "0\n");
  }
}

// Writing battles again as they stand computes no summary row again, one by one or in a batch; the batch does
// not even write their rows.
TEST(IndexBatch, AnUnchangedRewriteOfABattleRecomputesNoSummaryRow) {
  IndexDb db;
  std::vector<IndexableReplay> replays;
  for (const std::uint64_t arena : {5U, 6U, 7U}) {
    replays.push_back(sample_replay(db.dir.path() / (std::to_string(arena) + ".krevreplay")));
    replays.back().battle->arena_id = arena;
    ASSERT_TRUE(db.index(replays.back()));
  }
  ASSERT_EQ(db.query("SELECT count(*) FROM indexed_match_summary"), "3\n");
  // Adds triggers that note each insert, update and delete on the given tables. Event and table
  // are both part of the trigger's name, so the names stay distinct over the two calls.
  const auto watch = [&](const std::vector<std::string>& tables) {
    std::string sql;
    for (const auto& table : tables) {
      for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        sql += std::string("CREATE TRIGGER watch_") + event + "_" + table + " AFTER " + event + " ON " + table +
               " BEGIN INSERT INTO written VALUES ('" + event + " " + table + "'); END;";
      }
    }
    db.sql(sql);
  };
  // Has to exist by the time the first trigger fires, since the triggers insert into it.
  db.sql("CREATE TABLE written (what TEXT)");
  // Just the summary tables at first: a one-by-one rewrite may still write the battle's own rows.
  // The tables holding those rows are watched from the batch part on.
  watch({"indexed_match_summary", "indexed_account", "indexed_account_name", "indexed_self_ship"});
  const std::string written = "SELECT what, count(*) FROM written GROUP BY what ORDER BY what";

  for (const auto& replay : replays) ASSERT_TRUE(db.index(replay));
  EXPECT_EQ(db.query(written), "") << "one by one";

  watch({"indexed_match", "indexed_vehicle", "replay_record"});
  IndexBatch batch(db.pool, {100, std::chrono::hours(1), 1000});
  for (const auto& replay : replays) {
    // The time matches the one IndexDb::index used, so the queued record equals the stored one,
    // indexed_at included.
    batch.add(*build_index_rows(replay, SourceId{1}, Instant{kStart + 3600, 5}, ConstantsFit::Matched), false,
              ConstantsFit::Matched);
  }
  auto flushed = batch.flush();
  ASSERT_TRUE(flushed) << flushed.error().to_string();
  // Counts the replays dealt with, not the rows changed: it is 3 even though the triggers noted no
  // write.
  EXPECT_EQ(flushed->written, 3U);
  EXPECT_EQ(db.query(written), "") << "in a batch";
}

// The program ends while a pass has rows queued that are not due yet: they are written, and a batch that is
// gone is not touched.
TEST(IndexBatch, WhatTheBatchesHoldIsWrittenAsTheProgramEnds) {
  IndexDb db;
  auto batch = std::make_unique<IndexBatch>(db.pool, IndexBatch::Limits{100, std::chrono::hours(1), 1000});
  for (const std::uint64_t arena : {5U, 6U}) {
    auto replay = sample_replay(db.dir.path() / (std::to_string(arena) + ".krevreplay"));
    replay.battle->arena_id = arena;
    EXPECT_FALSE(batch->add(*build_index_rows(replay, SourceId{1}, Instant{kStart, 0}, ConstantsFit::Matched), false,
                            ConstantsFit::Matched));
  }
  {
    // This batch is destroyed with arena 77 still queued. Its end does not write the row, as the
    // empty table below shows, and the later call must no longer reach it.
    IndexBatch gone(db.pool);
    gone.add(*build_index_rows(sample_replay(db.dir.path() / "7.krevreplay"), SourceId{1}, Instant{kStart, 0},
                               ConstantsFit::Matched),
             false, ConstantsFit::Matched);
  }
  EXPECT_EQ(db.query("SELECT count(*) FROM replay_record"), "0\n");
  // No batch is passed in, so the live ones have to be known outside this test. The 2 are arenas 5
  // and 6 of the batch that still exists; the second call finds its queue empty.
  EXPECT_EQ(write_queued_index_rows(), 2U);
  EXPECT_EQ(db.query("SELECT arena_id FROM replay_record ORDER BY arena_id"), "5\n6\n");
  EXPECT_EQ(batch->pending(), 0U);
  EXPECT_EQ(write_queued_index_rows(), 0U);
}

TEST(IndexBatch, DueWhenFullOrOldEnough) {
  IndexDb db;
  const auto rows = [&](std::uint64_t arena) {
    auto replay = sample_replay(db.dir.path() / (std::to_string(arena) + ".krevreplay"));
    replay.battle->arena_id = arena;
    return *build_index_rows(replay, SourceId{1}, Instant{kStart, 0}, ConstantsFit::Matched);
  };
  // Due at three replays, with an age limit of an hour that this test does not reach. An empty
  // batch is not due, and neither is one that has just been flushed.
  IndexBatch by_count(db.pool, {3, std::chrono::hours(1), 1000});
  EXPECT_FALSE(by_count.due());
  EXPECT_FALSE(by_count.add(rows(1), false, ConstantsFit::Matched));
  EXPECT_FALSE(by_count.add(rows(2), false, ConstantsFit::Matched));
  EXPECT_FALSE(by_count.due());
  EXPECT_TRUE(by_count.add(rows(3), false, ConstantsFit::Matched));
  EXPECT_EQ(by_count.pending(), 3U);
  EXPECT_EQ(db.query("SELECT count(*) FROM replay_record"), "0\n") << "queued rows are not written yet";
  auto flushed = by_count.flush();
  ASSERT_TRUE(flushed);
  EXPECT_EQ(flushed->written, 3U);
  EXPECT_FALSE(by_count.due());
  EXPECT_EQ(db.query("SELECT count(*) FROM replay_record"), "3\n");

  // With an age limit of zero the first replay is already old enough, although the count is far
  // from its limit of 100.
  IndexBatch by_age(db.pool, {100, std::chrono::milliseconds(0), 1000});
  EXPECT_TRUE(by_age.add(rows(4), false, ConstantsFit::Matched));
  EXPECT_TRUE(by_age.due());
}

TEST(IndexBatch, AReplayTheDatabaseRefusesLeavesNoRowAndTheOthersAreWritten) {
  IndexDb db;
  // The trigger asks for both the account and the arena, so the same player passes in arenas 5 and
  // 9 and the refusal hits one replay in the middle of the batch.
  db.sql(
      "CREATE TRIGGER refuse BEFORE INSERT ON indexed_vehicle WHEN NEW.account_id = 30 AND NEW.arena_id = 77 BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  IndexBatch batch(db.pool, {100, std::chrono::hours(1), 1000});
  for (const std::uint64_t arena : {5U, 77U, 9U}) {
    auto replay = sample_replay(db.dir.path() / (std::to_string(arena) + ".krevreplay"));
    replay.battle->arena_id = arena;
    batch.add(*build_index_rows(replay, SourceId{1}, Instant{kStart, 0}, ConstantsFit::Matched), false,
              ConstantsFit::Matched);
  }
  const std::uint64_t generation = replay_index_generation();
  auto flushed = batch.flush();
  // The flush as a whole succeeds despite the refusal: a replay the database turns down is listed
  // in failed with its path and error, and arena 9 after it is still written.
  ASSERT_TRUE(flushed) << flushed.error().to_string();
  EXPECT_EQ(flushed->written, 2U);
  ASSERT_EQ(flushed->failed.size(), 1U);
  EXPECT_EQ(flushed->failed[0].first, db.dir.path() / "77.krevreplay");
  EXPECT_NE(flushed->failed[0].second.to_string().find("refused"), std::string::npos);
  EXPECT_EQ(batch.lost(), 1U);
  EXPECT_EQ(batch.pending(), 0U) << "a refused replay is not tried again";
  // Only the two written replays move the generation; the refused one does not.
  EXPECT_EQ(replay_index_generation(), generation + 2);
  // Unlike the one-by-one write, not even the refused battle's match is left behind.
  EXPECT_EQ(db.query("SELECT arena_id, (SELECT count(*) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), "
                     "(SELECT count(*) FROM replay_record r WHERE r.arena_id = m.arena_id) FROM indexed_match m "
                     "ORDER BY arena_id"),
            "5|3|1\n9|3|1\n");
}

TEST(IndexBatch, ASecondWriterHoldingTheDatabaseDelaysTheBatchWithoutLosingIt) {
  IndexDb db;
  quillhaven_config::db::ConnectOptions impatient;
  // Lets the flush below give up after 20 milliseconds instead of waiting long for the lock.
  impatient.busy_timeout = std::chrono::milliseconds(20);
  const DbPool writer_pool = *DbPool::connect(db.file, impatient);
  const DbPool other = *DbPool::connect(db.file, {});
  // Two kept, the oldest dropped past that while the database refuses every write.
  IndexBatch batch(writer_pool, {2, std::chrono::hours(1), 3});
  const auto add = [&](std::uint64_t arena) {
    auto replay = sample_replay(db.dir.path() / (std::to_string(arena) + ".krevreplay"));
    replay.battle->arena_id = arena;
    return batch.add(*build_index_rows(replay, SourceId{1}, Instant{kStart, 0}, ConstantsFit::Matched), false,
                     ConstantsFit::Matched);
  };
  {
    // Takes the write lock at once, before the first insert, so the batch finds the database
    // locked for as long as this block runs.
    auto held = other.begin("BEGIN IMMEDIATE");
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->connection().execute("INSERT INTO twitch_observation (login, seen_at) VALUES ('kept', 1)"));
    add(1);
    EXPECT_TRUE(add(2));
    // A locked database fails the flush as a whole and keeps the queue, with nothing lost. That
    // differs from a single refused replay, which is dropped.
    auto refused = batch.flush();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("locked"), std::string::npos) << refused.error().to_string();
    EXPECT_EQ(batch.pending(), 2U);
    EXPECT_EQ(batch.lost(), 0U);
    add(3);
    // Arena 3 fills the queue to its limit of three. Arena 4 then pushes out arena 1, the oldest,
    // which leaves three pending and one lost.
    add(4);
    EXPECT_EQ(batch.pending(), 3U);
    EXPECT_EQ(batch.lost(), 1U);
    // Releases the lock, so the next flush can write what is still queued.
    ASSERT_TRUE(held->commit());
  }
  auto flushed = batch.flush();
  ASSERT_TRUE(flushed) << flushed.error().to_string();
  EXPECT_EQ(flushed->written, 3U);
  // The inner query sorts first so that the joined list comes out in order. Arena 1 is missing
  // because it was pushed out.
  EXPECT_EQ(db.query("SELECT group_concat(arena_id) FROM (SELECT arena_id FROM replay_record ORDER BY arena_id)"),
            "2,3,4\n");
  EXPECT_EQ(db.query("SELECT login FROM twitch_observation"), "kept\n") << "the other writer's rows stay";
}

// These numbers are stored as game_mode_id, so a change would give rows already in an index
// another meaning. INVALID is a recognised mode and has an id, -1, whereas an unknown mode has
// none.
TEST(StoredGameModeId, RecognisedModesInDeclaredOrder) {
  using dovuzeruro::rpc::GameMode;
  EXPECT_EQ(stored_game_mode_id(GameMode(GameMode::INVALID)), -1);
  EXPECT_EQ(stored_game_mode_id(GameMode(GameMode::SINGLEBASE)), 2);
  EXPECT_EQ(stored_game_mode_id(GameMode(GameMode::DOMINATION)), 7);
  EXPECT_EQ(stored_game_mode_id(GameMode(GameMode::RESPAWNS_SECTORS)), 31);
  EXPECT_EQ(stored_game_mode_id(GameMode::unknown(3)), std::nullopt);
}

TEST(SelfShipId, FirstVehicleWithRelationZero) {
  krev_replays::ReplayMeta meta;
  // The last number is the relation and the second the ship. Both b and c have relation 0, and the
  // first of them wins, giving ship 6. With no vehicles there is no ship id.
  meta.vehicles = {{"a", 5, 1, 1}, {"b", 6, 2, 0}, {"c", 7, 3, 0}};
  EXPECT_EQ(self_ship_id_of(meta), 6U);
  meta.vehicles.clear();
  EXPECT_EQ(self_ship_id_of(meta), std::nullopt);
}

}  // namespace
