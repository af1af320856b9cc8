// The replay index write of one replay against a bare prepare/step loop with the same commits, the row summary
// query over a large source against the sqlite3 shell running the same statements, and the sniper marking.

#include "krev_core/temp_dir.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven_config/db/migrations.hpp"
#include "quillhaven_config/index/search.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace quillhaven::task::indexing;
using quillhaven_config::db::DbPool;

// Made-up battles of 24 players are timed on their way into and out of the replay index. The write
// path and the hand-written SQLite loop each start from a freshly migrated BenchDb and store rows
// from the same generator under a new arena number per iteration, so the gap between them shows
// what the index layer costs. The two summary benchmarks each fill a SummaryDb once and then read
// it without changing it. Sniper marking uses no database: it clears and recomputes the marks on
// one set of vehicle rows.
constexpr int kPlayers = 24;

// Members are built in the order written, each from the one before: directory, file path, pool.
// They are destroyed in reverse, so the pool goes before the directory that holds its file. The
// constructor then applies the migrations and adds source 1, which the generated records and the
// queries refer to.
struct BenchDb {
  krev_core::TempDir dir{"qh-index-bench"};
  std::filesystem::path file = dir.path() / "index.db";
  DbPool pool = *DbPool::connect(file, {});
  BenchDb() {
    auto conn = pool.acquire();
    // Nothing below can run without the schema, so a missing connection or a failed migration ends
    // the process here.
    if (!conn || !quillhaven_config::db::run_migrations(**conn, quillhaven_config::db::migrations())) std::abort();
    (void)(*conn)->execute_script(
        "INSERT INTO index_source (source_id, name, kind, root_path, added_at) VALUES (1, 'Live', 'live', '/r', 0)");
  }
};

// The arena number goes into the match, the vehicles and the replay path. Calls with different
// numbers therefore share no arena or path, and their rows are inserted instead of updating
// earlier ones.
ReplayIndexRows sample_rows(std::uint64_t arena) {
  ReplayIndexRows rows;
  rows.arena_id = arena;
  rows.source_id = SourceId{1};
  rows.replay_path = "/r/" + std::to_string(arena) + ".krevreplay";
  rows.file_mtime = 1700000000;
  rows.outcome = Outcome::Win;
  rows.self_account_id = 1000;
  rows.self_ship_id = 4000;
  rows.self_survived = true;
  rows.self_damage = 50000;
  rows.self_kills = 2;
  rows.self_pr = 1500.0;
  rows.results_available = true;
  rows.indexed_at = {1700000100, 0};
  rows.match_row = {arena, 1700000000, "Islands", "Domination", 7, "RandomBattle", "pvp", 12345};
  for (int i = 0; i < kPlayers; ++i) {
    IndexedVehicleRow v;
    v.arena_id = arena;
    // Player 0 gets account 1000 and ship 4000, the same values as self_account_id and
    // self_ship_id above, so the record's own player can be found among the vehicles.
    v.account_id = 1000 + static_cast<std::uint64_t>(i);
    v.player_name = "Player_" + std::to_string(i);
    v.clan = "CLN";
    v.ship_id = 4000 + static_cast<std::uint64_t>(i);
    v.ship_index = "PASD001";
    v.ship_name = "Ship " + std::to_string(i);
    v.nation = "usa";
    v.species = "Destroyer";
    v.tier = 8;
    // Index 0 is self, 1 to 11 are allies and 12 to 23 are enemies, which makes two sides of 12.
    v.relation = i == 0 ? "self" : i < 12 ? "ally" : "enemy";
    // Players 0, 1 and 2 share division 5; the other 21 have none, so both the set and the null
    // case are written.
    v.division_id = i < 3 ? std::optional<std::uint32_t>(5) : std::nullopt;
    v.survived = i % 2 == 0;
    v.damage = 30000 + static_cast<std::uint64_t>(i);
    v.kills = 1;
    v.spotting = 1000;
    v.potential = 200000;
    v.received = 15000;
    v.pr = 1200.0;
    v.is_stream_sniper = false;
    rows.vehicles.push_back(std::move(v));
  }
  return rows;
}

// The database is created once per call and keeps growing while the loop runs, so later iterations
// insert into larger tables.
void BM_IndexWriteOneReplay(benchmark::State& state) {
  BenchDb db;
  std::uint64_t arena = 1;
  for (auto _ : state) {
    state.PauseTiming();
    // Rows are built while the clock is stopped, which keeps the string building out of the
    // result; the increment gives the next iteration an unused arena.
    const auto rows = sample_rows(arena++);
    state.ResumeTiming();
    if (!write_replay_index_rows(db.pool, rows, false, ConstantsFit::Matched)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexWriteOneReplay)->Unit(benchmark::kMicrosecond);

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive and
// unchanged until the statement has been stepped. The length is passed explicitly, so no
// terminating zero is searched for.
void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The same three statements, prepared with sqlite3_prepare_v2 and stepped, with the same three commits.
void BM_BareSqliteSameCommits(benchmark::State& state) {
  // BenchDb supplies the migrated file; the statements below go through a second, plain connection
  // to that same file.
  BenchDb db;
  sqlite3* handle = nullptr;
  sqlite3_open(db.file.c_str(), &handle);
  // synchronous and foreign_keys belong to a connection, not to the file, so they have to be set
  // on this handle whatever the pool uses.
  sqlite3_exec(handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr, nullptr,
               nullptr);
  // Numbered parameters can be used twice, so the eight bound values serve both the insert and the
  // update branch. COALESCE keeps a game_mode_id that is already stored and takes ?5 only when the
  // column is null.
  const char* match_sql =
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_mode_id, game_type, match_group, "
      "version_build) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(arena_id) DO UPDATE SET timestamp=?2, "
      "map=?3, game_mode=?4, game_mode_id=COALESCE(game_mode_id, ?5), game_type=?6, match_group=?7, "
      "version_build=?8";
  const char* vehicle_sql =
      "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, realm, ship_id, ship_index, ship_name, "
      "nation, species, tier, relation, division_id, survived, damage, kills, spotting, potential, received, pr, "
      "is_test_ship, disconnected, is_stream_sniper, sniper_twitch_login) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24) ON "
      "CONFLICT(arena_id, account_id, ship_id) DO UPDATE SET player_name=?3";
  const char* record_sql =
      "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, "
      "self_ship_id, self_survived, self_damage, self_kills, self_pr, results_available, indexed_at) VALUES "
      "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13) ON CONFLICT(source_id, replay_path) DO UPDATE SET arena_id=?1";
  std::uint64_t arena = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const auto rows = sample_rows(arena++);
    // The text is bound by pointer further down, so it needs a named string that lives until the
    // record statement has run.
    const std::string path = rows.replay_path.string();
    state.ResumeTiming();
    sqlite3_stmt* stmt = nullptr;
    // Each statement is prepared again in every iteration with the clock running, so compiling the
    // SQL is part of the measured time.
    sqlite3_prepare_v2(handle, match_sql, -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(rows.arena_id));
    sqlite3_bind_int64(stmt, 2, rows.match_row.timestamp);
    bind_text(stmt, 3, rows.match_row.map);
    bind_text(stmt, 4, rows.match_row.game_mode);
    sqlite3_bind_int64(stmt, 5, *rows.match_row.game_mode_id);
    bind_text(stmt, 6, rows.match_row.game_type);
    bind_text(stmt, 7, rows.match_row.match_group);
    sqlite3_bind_int64(stmt, 8, *rows.match_row.version_build);
    // No transaction is open here, so this step commits by itself: the first of the three commits.
    // The vehicle block is the second and the record insert the third.
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);

    // One transaction covers the 24 vehicle rows; without it each step would be a commit of its
    // own.
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(handle, vehicle_sql, -1, &stmt, nullptr);
    for (const auto& v : rows.vehicles) {
      sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(v.arena_id));
      sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(v.account_id));
      bind_text(stmt, 3, v.player_name);
      bind_text(stmt, 4, v.clan);
      sqlite3_bind_null(stmt, 5);
      sqlite3_bind_int64(stmt, 6, static_cast<sqlite3_int64>(v.ship_id));
      bind_text(stmt, 7, v.ship_index);
      bind_text(stmt, 8, v.ship_name);
      bind_text(stmt, 9, v.nation);
      bind_text(stmt, 10, v.species);
      sqlite3_bind_int64(stmt, 11, v.tier);
      bind_text(stmt, 12, v.relation);
      if (v.division_id) {
        sqlite3_bind_int64(stmt, 13, *v.division_id);
      } else {
        // Bindings survive sqlite3_reset. Without this null, player 3 would be stored with the
        // division 5 bound for player 2.
        sqlite3_bind_null(stmt, 13);
      }
      sqlite3_bind_int64(stmt, 14, *v.survived ? 1 : 0);
      sqlite3_bind_int64(stmt, 15, static_cast<sqlite3_int64>(*v.damage));
      sqlite3_bind_int64(stmt, 16, static_cast<sqlite3_int64>(*v.kills));
      sqlite3_bind_int64(stmt, 17, static_cast<sqlite3_int64>(*v.spotting));
      sqlite3_bind_int64(stmt, 18, static_cast<sqlite3_int64>(*v.potential));
      sqlite3_bind_int64(stmt, 19, static_cast<sqlite3_int64>(*v.received));
      sqlite3_bind_double(stmt, 20, *v.pr);
      sqlite3_bind_int64(stmt, 21, 0);
      sqlite3_bind_int64(stmt, 22, 0);
      sqlite3_bind_int64(stmt, 23, 0);
      sqlite3_bind_null(stmt, 24);
      sqlite3_step(stmt);
      // A stepped statement must be reset before new values can be bound, which lets one prepared
      // statement serve all the vehicles.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);

    sqlite3_prepare_v2(handle, record_sql, -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(rows.arena_id));
    sqlite3_bind_int64(stmt, 2, 1);
    bind_text(stmt, 3, path);
    sqlite3_bind_int64(stmt, 4, *rows.file_mtime);
    bind_text(stmt, 5, "win");
    sqlite3_bind_int64(stmt, 6, *rows.self_account_id);
    sqlite3_bind_int64(stmt, 7, *rows.self_ship_id);
    sqlite3_bind_int64(stmt, 8, 1);
    sqlite3_bind_int64(stmt, 9, *rows.self_damage);
    sqlite3_bind_int64(stmt, 10, *rows.self_kills);
    sqlite3_bind_double(stmt, 11, *rows.self_pr);
    sqlite3_bind_int64(stmt, 12, 1);
    sqlite3_bind_int64(stmt, 13, rows.indexed_at.seconds);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSqliteSameCommits)->Unit(benchmark::kMicrosecond);

// 10,000 records and 240,000 vehicle rows in one source, three of each battle's players in one division.
struct SummaryDb {
  BenchDb db;
  // Recursive counters make the rows: n runs from 1 to 10,000, p from 0 to 23, and their cross
  // join gives the 240,000 vehicles. In each battle, account 1000 is self and shares division 5
  // with 1001 and 1002, so the division mates come to 2 per record, 20,000 in total. One
  // transaction around the inserts avoids a commit per statement.
  SummaryDb() {
    auto conn = db.pool.acquire();
    (void)(*conn)->execute_script(R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group)
  SELECT i, 1700000000 + i, 'Islands', 'Domination', 'RandomBattle', 'pvp' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
  self_survived, self_damage, self_kills, self_pr, results_available, indexed_at)
  SELECT i, 1, '/r/replays/' || printf('%08d', i) || '.krevreplay', 1700000000, 'win', 1000, 4000, 1, 50000, 2,
    1500.0, 1, 1700000100 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000),
  p(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM p WHERE j < 23)
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation,
  species, tier, relation, division_id, survived, damage, kills, pr, is_test_ship)
  SELECT i, 1000 + j, 'Player_' || j, 'CLN', 4000 + j, 'PASD001', 'Ship', 'usa', 'Destroyer', 8,
    CASE WHEN j = 0 THEN 'self' WHEN j < 12 THEN 'ally' ELSE 'enemy' END,
    CASE WHEN j < 3 THEN 5 ELSE NULL END, 1, 30000, 1, 1200.0, 0 FROM n, p;
COMMIT;
)sql");
  }
};

void BM_RowSummaries(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static keeps the large fill to one run, before the timed loop.
  static SummaryDb db;
  for (auto _ : state) {
    auto summaries = quillhaven_config::index::query_row_summaries(db.db.pool, SourceId{1});
    // One summary per record is expected, so a failed query or another count marks the run as an
    // error instead of reporting a time for the wrong work.
    if (!summaries || summaries->size() != 10000) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(summaries);
  }
}
BENCHMARK(BM_RowSummaries)->Unit(benchmark::kMillisecond);

// The sqlite3 shell running the same two statements; the time is the shell's own ".timer" figure.
void BM_RowSummariesSqliteShell(benchmark::State& state) {
  static SummaryDb db;
  // The subquery looks up the own player's division and yields null when that player has no
  // vehicle row, so the record is still listed.
  const std::string first =
      "SELECT r.replay_path, r.outcome, r.self_damage, r.self_kills, r.self_survived, r.self_pr, "
      "r.results_available, r.file_mtime, (SELECT v.division_id FROM indexed_vehicle v WHERE v.arena_id = "
      "r.arena_id AND v.account_id = r.self_account_id LIMIT 1) AS division_id FROM replay_record r WHERE "
      "r.source_id = 1;";
  // sv is the own player's vehicle and mate any vehicle of the same battle and division. The own
  // account and account 0 are left out, and records without a division give no rows.
  const std::string second =
      "SELECT DISTINCT r.replay_path, mate.player_name, mate.clan FROM replay_record r JOIN indexed_vehicle sv ON "
      "sv.arena_id = r.arena_id AND sv.account_id = r.self_account_id JOIN indexed_vehicle mate ON mate.arena_id = "
      "r.arena_id AND mate.division_id = sv.division_id WHERE r.source_id = 1 AND sv.division_id IS NOT NULL AND "
      "mate.account_id <> 0 AND mate.account_id <> r.self_account_id ORDER BY r.replay_path, mate.player_name;";
  const auto script = db.db.dir.path() / "summaries.sql";
  // The rows go to /dev/null, so the pipe does not have to carry them. The stream is a temporary,
  // destroyed at the end of this statement, so the script is flushed and closed before the shell
  // reads it.
  std::ofstream(script) << ".timer on\n.output /dev/null\n" << first << "\n" << second << "\n";
  const std::string command = "sqlite3 '" + db.db.file.string() + "' < '" + script.string() + "' 2>&1";
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = 0;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
      double real = 0;
      // Timer lines are recognised by their prefix and other output is skipped. Each statement
      // prints one, so real times of 0.120 and 0.030 add up to 0.150 seconds for the iteration.
      if (std::string_view(line).starts_with("Run Time: real ") &&
          std::sscanf(line, "Run Time: real %lf", &real) == 1) {
        seconds += real;
      }
    }
    if (pipe) ::pclose(pipe);
    // With manual timing this sum is what gets reported, which leaves out starting the process and
    // reading its output.
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_RowSummariesSqliteShell)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SniperMarking(benchmark::State& state) {
  auto rows = sample_rows(1);
  std::vector<TwitchObservation> observations;
  // The 5,000 names are distinct and none equals a Player_ name; their times are one second apart,
  // starting at the match's timestamp.
  for (int i = 0; i < 5000; ++i) observations.push_back({"viewer_" + std::to_string(i * 7919), 1700000000 + i});
  for (auto _ : state) {
    for (auto& v : rows.vehicles) {
      // sample_rows presets the mark to false and the previous iteration may have left results, so
      // both fields are emptied to give each iteration the same start.
      v.is_stream_sniper.reset();
      v.sniper_twitch_login.reset();
    }
    mark_stream_snipers(rows.vehicles, observations);
    benchmark::DoNotOptimize(rows.vehicles.data());
  }
}
BENCHMARK(BM_SniperMarking)->Unit(benchmark::kMillisecond);

}  // namespace
