// The tracker's refresh reads over a 50,000-match index against the sqlite3 shell running the same statements
// with their values written in.

#include "krev_core/temp_dir.hpp"
#include "quillhaven/ui/player_tracker/refresh.hpp"
#include "quillhaven_config/db/database.hpp"
#include "support/interleaved.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace pt = quillhaven::ui::player_tracker;

constexpr int kMatches = 50'000;

// Matches of twelve: the recorder (one of three own accounts) and eleven of 20,000 others, the first of them in
// the recorder's division in every fifth match. `@N` is the number of matches.
const char* const kFill = R"sql(
INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @N)
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id)
SELECT x, 1700000000 + x * 60, 'm' || (x % 20), 'Domination', 'RandomBattle', 'pvp', 7 FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @N)
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
                           self_damage, results_available, indexed_at)
SELECT x, 1, '/live/' || x, x, 'win', 1 + x % 3, 1, x % 90000, 1, 1 FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < @N),
               k(y) AS (SELECT 0 UNION ALL SELECT y + 1 FROM k WHERE y < 11),
               v(x, y, account) AS (SELECT x, y, CASE WHEN y = 0 THEN 1 + x % 3
                                                     ELSE 1000 + (x * 7919 + y * 104729) % 20000 END FROM n, k)
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, species,
                             tier, relation, division_id, is_test_ship)
SELECT x, account, 'player' || account, 'C' || (account % 300), y + 1, 'PX', 'Ship', 'usa', 'Destroyer', 9,
       CASE WHEN y = 0 THEN 'self' WHEN y < 6 THEN 'ally' ELSE 'enemy' END,
       CASE WHEN x % 5 = 0 AND y <= 1 THEN 7 ELSE NULL END, 0 FROM v;
)sql";

// The tables the index's triggers keep, filled at once from the rows above. The fill checks on a small index
// that these equal what the triggers make row by row.
const char* const kDerived = R"sql(
INSERT INTO indexed_account (account_id, battles)
SELECT account_id, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0 GROUP BY account_id;
UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
    v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
    WHERE v.account_id = indexed_account.account_id ORDER BY m.timestamp DESC LIMIT 1);
INSERT INTO indexed_account_name (account_id, player_name, battles)
SELECT account_id, player_name, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0
GROUP BY account_id, player_name;
INSERT INTO indexed_self_ship (ship_id, battles)
SELECT self_ship_id, COUNT(DISTINCT arena_id) FROM replay_record WHERE self_ship_id IS NOT NULL GROUP BY self_ship_id;
INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)
SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary_source;
)sql";

// The tables compared after a small fill both ways.
const char* const kDerivedTables[] = {"indexed_account",       "indexed_account_name", "indexed_self_ship",
                                      "indexed_match_summary", "indexed_vehicle",      "indexed_match",
                                      "replay_record"};

std::string fill_sql(int matches) {
  std::string sql = kFill;
  for (auto at = sql.find("@N"); at != std::string::npos; at = sql.find("@N")) {
    sql.replace(at, 2, std::to_string(matches));
  }
  return sql;
}

void run(quillhaven_config::db::Connection& conn, const std::string& sql) {
  if (!conn.execute_script(sql)) std::abort();
}

std::vector<std::pair<std::string, std::string>> rows_of(sqlite3* db, const char* sql) {
  std::vector<std::pair<std::string, std::string>> out;
  auto take = [](void* to, int, char** values, char**) {
    static_cast<decltype(out)*>(to)->emplace_back(values[0] ? values[0] : "", values[1] ? values[1] : "");
    return 0;
  };
  if (sqlite3_exec(db, sql, take, &out, nullptr) != SQLITE_OK) std::abort();
  return out;
}

// Fills through the insert triggers (slow: each vehicle computes its battle's summary again) or with the
// triggers dropped for the bulk inserts and the kept tables filled at once.
void fill(const quillhaven_config::db::DbPool& pool, int matches, bool through_triggers) {
  auto conn = pool.acquire().value();
  run(*conn, "BEGIN");
  std::vector<std::pair<std::string, std::string>> triggers;
  if (!through_triggers) {
    triggers = rows_of(conn->handle(),
                       "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                       "('indexed_vehicle', 'indexed_match', 'replay_record')");
    for (const auto& [name, sql] : triggers) run(*conn, "DROP TRIGGER \"" + name + "\"");
  }
  run(*conn, fill_sql(matches));
  if (!through_triggers) {
    run(*conn, kDerived);
    for (const auto& [name, sql] : triggers) run(*conn, sql);
  }
  run(*conn, "COMMIT");
}

// Aborts unless a small index filled both ways has the same rows and a sound text index.
void check_bulk_fill_equals_triggers() {
  krev_core::TempDir dir;
  const auto by_triggers = dir.path() / "triggers.db";
  const auto in_bulk = dir.path() / "bulk.db";
  fill(quillhaven_config::db::open_database_and_migrate(by_triggers).value(), 400, true);
  auto pool = quillhaven_config::db::open_database_and_migrate(in_bulk).value();
  fill(pool, 400, false);
  auto conn = pool.acquire().value();
  run(*conn, "ATTACH DATABASE '" + by_triggers.string() + "' AS other");
  for (const char* table : kDerivedTables) {
    const std::string t = table;
    const auto count =
        rows_of(conn->handle(),
                ("SELECT (SELECT COUNT(*) FROM main." + t + "), (SELECT COUNT(*) FROM other." + t + ")").c_str());
    const auto differ =
        rows_of(conn->handle(),
                ("SELECT COUNT(*), 0 FROM (SELECT * FROM (SELECT * FROM main." + t + " EXCEPT SELECT * FROM other." +
                 t + ") UNION ALL SELECT * FROM (SELECT * FROM other." + t + " EXCEPT SELECT * FROM main." + t + "))")
                    .c_str());
    if (count[0].first == "0" || count[0].first != count[0].second || differ[0].first != "0") {
      std::fprintf(stderr, "bulk fill differs from the triggers' in %s\n", table);
      std::abort();
    }
  }
  run(*conn, "DETACH DATABASE other");
  run(*conn, "INSERT INTO indexed_match_text (indexed_match_text, rank) VALUES ('integrity-check', 1)");
  const auto found =
      rows_of(conn->handle(), "SELECT COUNT(*), 0 FROM indexed_match_text WHERE indexed_match_text MATCH 'player1'");
  if (found[0].first == "0") std::abort();
}

std::string with_value(std::string sql, std::int64_t value) {
  const auto at = sql.find('?');
  if (at != std::string::npos) sql.replace(at, 1, std::to_string(value));
  return sql;
}

struct Index {
  krev_core::TempDir dir;
  std::filesystem::path path = dir.path() / "quillhaven.db";
  quillhaven_config::db::DbPool pool = quillhaven_config::db::open_database_and_migrate(path).value();
  std::filesystem::path script = dir.path() / "refresh.sql";
  std::size_t players = 0;

  Index() {
    check_bulk_fill_equals_triggers();
    fill(pool, kMatches, false);
    // The statements of one refresh as the program sends them; the shell gets the same texts.
    std::vector<std::string> texts;
    std::mutex mutex;
    pool.set_statement_hook([&](std::string_view sql) {
      std::lock_guard lock(mutex);
      texts.emplace_back(sql);
    });
    const pt::IndexRefresh refresh = pt::read_index_refresh(pool);
    pool.set_statement_hook({});
    players = refresh.players.size();
    std::set<std::string> seen;
    std::vector<std::string> distinct;
    for (auto& text : texts) {
      if (seen.insert(text).second) distinct.push_back(text);
    }
    // distinct players, own accounts, the match list (one per player), the division mates.
    if (distinct.size() != 4) std::abort();
    std::ofstream out(script);
    out << distinct[0] << ";\n" << distinct[1] << ";\n";
    for (const auto& entry : refresh.players) out << with_value(distinct[2], entry.player.account_id) << ";\n";
    out << distinct[3] << ";\n";
  }
};

Index& index() {
  static Index built;
  return built;
}

// One refresh's reads against the shell running the same statements on the same file, taking turns.
void BM_TrackerRefreshReadsVsSqliteShell(benchmark::State& state) {
  Index& db = index();
  const std::string command =
      "sqlite3 -bail -readonly '" + db.path.string() + "' < '" + db.script.string() + "' > /dev/null";
  bool shell_failed = false;
  qh_bench::interleaved(
      state, 1,
      [&] {
        auto refresh = pt::read_index_refresh(db.pool);
        if (refresh.error || refresh.players.size() != db.players) std::abort();
        benchmark::DoNotOptimize(refresh.players.data());
      },
      [&] { shell_failed = shell_failed || std::system(command.c_str()) != 0; });
  if (shell_failed) state.SkipWithError("the sqlite3 shell failed");
  state.counters["players"] = static_cast<double>(db.players);
  state.counters["matches"] = kMatches;
}
BENCHMARK(BM_TrackerRefreshReadsVsSqliteShell)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
