// The settings record and the player tracker against raw sqlite3 statements writing the same rows.

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/tracker/store.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <shared_mutex>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace db = quillhaven_config::db;
namespace settings = quillhaven_config::settings;
namespace tracker = quillhaven_config::tracker;
using quillhaven_viewmodel::player_tracker::PlayerTracker;
using quillhaven_viewmodel::player_tracker::TrackedPlayers;

// Measures how long settings and tracked players take to write and load, next to raw sqlite3 loops
// over the same tables. Each database benchmark gets its own temporary directory, and the
// program's migrations create the tables before timing starts. The raw baselines first use the
// pool to create or fill the database, give it up, and then open the file on a connection of their
// own. Tracker data comes from generators with fixed seeds, so repeated runs work on the same
// players, and the full rewrite and load benchmarks share one sample.
constexpr int TRACKED_PLAYERS = 50'000;
// Used by both generators: 50,000 * 8 = 400,000 recorded encounters in make_tracker, and 100,000 *
// 8 = 800,000 in make_large_tracker.
constexpr int ENCOUNTERS_PER_PLAYER = 8;

// Owns a new directory for as long as it lives and deletes it with all its contents, including the
// WAL files SQLite keeps beside the database. Declare it before the pool, as the benchmarks do:
// locals are destroyed in reverse order, so the pool goes before its files.
struct TempDb {
  fs::path dir;
  fs::path path;
  TempDb() {
    std::string tmpl = (fs::temp_directory_path() / "qh-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer and not a constant.
    dir = ::mkdtemp(tmpl.data());
    path = dir / "quillhaven.db";
  }
  ~TempDb() { fs::remove_all(dir); }
};

// Fills a context with tokens, filters, a 20-entry search history and a window size, so that a
// save has real content to write. The write lock is taken before the settings are touched and is
// held until the function returns.
settings::SettingsContext full_settings() {
  settings::SettingsContext c;
  // The key is the same on every call, so contexts from separate calls, like the writer and the
  // readers in BM_LoadSettings, have matching protectors.
  c.protector = std::make_shared<settings::CredentialProtector>(settings::CredentialProtector::from_key({9}));
  c.tracker_time_period = [] { return settings::TimePeriod::LastWeek; };
  auto lock = c.settings->write();
  auto& s = c.settings->value().settings;
  s.current_replay_path = "/games/Brinmoor/replays/20260101_120000_ship_map.krevreplay";
  s.twitch_token = settings::Token{"viewer", 123456789, "client-id", "oauth-token-value"};
  s.session_stats_game_mode_filter = {"Random", "Ranked", "Clan", "Co-op"};
  s.replay_settings.discord_webhook_url = "https://example.invalid/webhook/abc";
  s.replay_settings.clan_upload_code = "upload-code";
  s.search.query = "ship = \"Yamato\" and damage >= 100000";
  for (int i = 0; i < 20; ++i) s.search.history.push_back("map = \"Ocean " + std::to_string(i) + "\"");
  c.window_sizes->set({{settings::WindowKind::Main, {std::array{1600.0f, 900.0f}, std::array{10.0f, 10.0f}, false, false}}});
  return c;
}

// Context and database stay the same for the whole run, so passes after the first write settings
// that are already stored.
void BM_WriteSettings(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  auto context = full_settings();
  for (auto _ : state) {
    auto r = settings::write_settings(pool, context);
    if (!r) state.SkipWithError(r.error().to_string().c_str());
  }
}
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  auto written = full_settings();
  (void)settings::write_settings(pool, written);
  for (auto _ : state) {
    // A new context for each pass keeps a load from starting on the result of the one before.
    // Building it happens inside the timed loop and is part of the figure.
    auto context = full_settings();
    settings::load_settings(pool, context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// Baseline: the same 38 rows as one prepared upsert each in one transaction, read back with one SELECT each.
void BM_RawSettingsWriteAndRead(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  auto context = full_settings();
  (void)settings::write_settings(pool, context);
  std::vector<std::pair<std::string, std::string>> rows;
  {
    // The inner block ends the statement and hands back the connection before the pool is closed
    // below. The rows are copied into strings, so they outlive both.
    auto conn = pool.acquire();
    auto stmt = (*conn)->prepare("SELECT key, value FROM settings");
    while (stmt->step().value_or(false)) rows.emplace_back(stmt->column_text(0), stmt->column_text(1));
  }
  pool.close();
  sqlite3* raw = nullptr;
  sqlite3_open(t.path.c_str(), &raw);
  // The synchronous setting belongs to a connection and is not stored in the file, so this
  // connection has to set it for itself.
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* up = nullptr;
  sqlite3_stmt* get = nullptr;
  // ?2 appears twice but is one parameter, so a single bind serves both the insert and the update
  // branch.
  sqlite3_prepare_v2(raw, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2",
                     -1, &up, nullptr);
  sqlite3_prepare_v2(raw, "SELECT value FROM settings WHERE key = ?1", -1, &get, nullptr);
  for (auto _ : state) {
    // One transaction around the loop means one commit for all the rows instead of one per row.
    // IMMEDIATE takes the write lock here and not at the first upsert.
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [k, v] : rows) {
      // SQLITE_STATIC tells SQLite not to copy the text, so the strings must stay put until the
      // step is done. They do, because rows is not changed during the loop.
      sqlite3_bind_text(up, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_bind_text(up, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      sqlite3_step(up);
      sqlite3_reset(up);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    for (const auto& [k, v] : rows) {
      sqlite3_bind_text(get, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_step(get);
      // The text pointer is valid only until the statement is stepped or reset, so the value has
      // to be used before the reset below.
      benchmark::DoNotOptimize(sqlite3_column_text(get, 0));
      sqlite3_reset(get);
    }
  }
  // Statements go before the connection: sqlite3_close refuses to close while any of them is still
  // open.
  sqlite3_finalize(up);
  sqlite3_finalize(get);
  sqlite3_close(raw);
}
BENCHMARK(BM_RawSettingsWriteAndRead)->Unit(benchmark::kMicrosecond);

// Builds the sample through record_encounter, so the tracker itself lays out the names, arenas and
// timestamps.
TrackedPlayers make_tracker() {
  PlayerTracker t;
  std::mt19937_64 rng(7);
  for (int p = 0; p < TRACKED_PLAYERS; ++p) {
    const auto account = static_cast<tracker::AccountId>(500'000'000 + p * 13);
    for (int e = 0; e < ENCOUNTERS_PER_PLAYER; ++e) {
      const auto arena = static_cast<tracker::ArenaId>(rng() % 4'000'000'000ull);
      // Clan number and tag use the same remainder and so always agree: player 73 gets 1023 and
      // "CLAN23". The last argument is true for e = 0, 3 and 6, which is three of a player's eight
      // encounters.
      t.record_encounter(account, "player_" + std::to_string(p), 1000 + p % 50, "CLAN" + std::to_string(p % 50),
                         arena, {static_cast<std::int64_t>(1'700'000'000 + rng() % 30'000'000), 0}, e % 3 == 0);
    }
  }
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // map would be copied.
  return std::move(t.tracked_players);
}

// The sample is built on the first call and kept until the program ends. The benchmarks call this
// before their timed loops, so the one that happens to run first does not pay for it in its
// figure.
const TrackedPlayers& sample_tracker() {
  static const TrackedPlayers players = make_tracker();
  return players;
}

void BM_TrackerFullRewrite(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  quillhaven_viewmodel::player_tracker::TrackerChanges changes;
  changes.request_full_rewrite();
  // The rows are built once, ahead of the loop, so the timing covers the transaction and not the
  // conversion from the map.
  const auto rows = PlayerTracker::to_rows(changes, sample_tracker());
  for (auto _ : state) {
    auto tx = pool.begin("BEGIN IMMEDIATE").value();
    auto r = tracker::write_tracker_rows(tx.connection(), rows);
    // The commit is attempted only when the write succeeded, because || stops at the first true
    // operand.
    if (!r || !tx.commit()) state.SkipWithError("write failed");
  }
  // Names are held inside each player's entry and are not counted here, although they are written
  // too.
  state.counters["rows"] = static_cast<double>(rows.players.size() + rows.arenas.size() + rows.timestamps.size());
}
BENCHMARK(BM_TrackerFullRewrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: one prepared single-row INSERT per row, in one transaction.
void BM_RawTrackerInserts(benchmark::State& state) {
  TempDb t;
  { auto pool = db::open_database_and_migrate(t.path).value(); }
  quillhaven_viewmodel::player_tracker::TrackerChanges changes;
  changes.request_full_rewrite();
  const auto rows = PlayerTracker::to_rows(changes, sample_tracker());
  sqlite3* raw = nullptr;
  sqlite3_open(t.path.c_str(), &raw);
  // SQLite keeps foreign key enforcement per connection, so it is switched on here for the
  // baseline's own connection.
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr,
               nullptr);
  sqlite3_stmt *player, *name, *arena, *stamp;
  // These inserts name no columns, so the values go in by position. The number and order of the
  // parameters must match the tables the migrations create, and a changed column there means a
  // change here and in the binds below.
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player VALUES (?, ?, ?, ?, ?)", -1, &player, nullptr);
  // OR IGNORE skips a name that would break a uniqueness rule instead of failing the statement.
  sqlite3_prepare_v2(raw, "INSERT OR IGNORE INTO tracked_player_name VALUES (?, ?)", -1, &name, nullptr);
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player_arena VALUES (?, ?, ?)", -1, &arena, nullptr);
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player_timestamp VALUES (?, ?, ?)", -1, &stamp, nullptr);
  // The reset makes the statement ready for new bindings; SQLite rejects binds on a statement that
  // has been stepped and not reset.
  auto run = [](sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
  };
  for (auto _ : state) {
    // tracked_player is emptied last and filled first, so at no point do the other three tables
    // hold rows for a player that is missing from it.
    sqlite3_exec(raw, "BEGIN IMMEDIATE; DELETE FROM tracked_player_name; DELETE FROM tracked_player_arena; "
                      "DELETE FROM tracked_player_timestamp; DELETE FROM tracked_player;",
                 nullptr, nullptr, nullptr);
    for (const auto& p : rows.players) {
      sqlite3_bind_int64(player, 1, p.row.account_id);
      // Length -1 makes SQLite read up to the terminating zero, which c_str() provides.
      sqlite3_bind_text(player, 2, p.row.last_name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(player, 3, p.row.clan_id);
      sqlite3_bind_text(player, 4, p.row.clan.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(player, 5, p.row.notes.c_str(), -1, SQLITE_STATIC);
      run(player);
      for (const auto& n : p.names) {
        sqlite3_bind_int64(name, 1, p.row.account_id);
        sqlite3_bind_text(name, 2, n.c_str(), -1, SQLITE_STATIC);
        run(name);
      }
    }
    for (const auto& a : rows.arenas) {
      sqlite3_bind_int64(arena, 1, a.account_id);
      sqlite3_bind_int64(arena, 2, a.arena_id);
      sqlite3_bind_int(arena, 3, a.in_division);
      run(arena);
    }
    for (const auto& s : rows.timestamps) {
      sqlite3_bind_int64(stamp, 1, s.account_id);
      // Only the seconds are bound. The sample sets the other part of each moment to 0, so nothing
      // is lost.
      sqlite3_bind_int64(stamp, 2, s.seen_at.seconds);
      sqlite3_bind_int(stamp, 3, s.in_division);
      run(stamp);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  for (auto* s : {player, name, arena, stamp}) sqlite3_finalize(s);
  sqlite3_close(raw);
}
BENCHMARK(BM_RawTrackerInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int INCREMENTAL_PLAYERS = 100'000;
constexpr int INCREMENTAL_CHANGED = 10;

// Players as the tracker holds them after months of play: a few aliases, encounters and division mates each.
TrackedPlayers make_large_tracker() {
  using quillhaven_viewmodel::player_tracker::TrackedPlayer;
  TrackedPlayers players;
  players.reserve(INCREMENTAL_PLAYERS);
  std::mt19937_64 rng(11);
  for (int p = 0; p < INCREMENTAL_PLAYERS; ++p) {
    TrackedPlayer player;
    // ten_changed works out ids with this same formula, so the base 600,000,000 and the step of 7
    // must change in both places.
    player.db_id = 600'000'000 + p * 7;
    player.last_name = "captain_" + std::to_string(p);
    for (int n = 0; n < 3; ++n) player.names.insert("alias_" + std::to_string(p) + "_" + std::to_string(n));
    player.clan_id = 2000 + p % 300;
    player.clan = "C" + std::to_string(p % 300);
    // Remainder 0 occurs for 5,883 of the 100,000 players, so most notes stay unset.
    if (p % 17 == 0) player.notes = "met in a division once";
    for (int e = 0; e < ENCOUNTERS_PER_PLAYER; ++e) {
      player.arena_ids.push_back(static_cast<tracker::ArenaId>(rng() % 4'000'000'000ull));
      player.timestamps.push_back({static_cast<std::int64_t>(1'700'000'000 + rng() % 30'000'000), 0});
    }
    // The lists are filled directly and in random order, so they are sorted here. After that
    // front() is the smallest entry and back() the largest, which the lines below and ten_changed
    // use.
    std::ranges::sort(player.arena_ids);
    std::ranges::sort(player.timestamps);
    // The division lists repeat an arena and a moment that are also in the player's full lists.
    player.division_encounters.arena_ids.push_back(player.arena_ids.front());
    player.division_encounters.timestamps.push_back(player.timestamps.front());
    players.emplace(player.db_id, std::move(player));
  }
  return players;
}

// What a recorded battle leaves in the log: details, one arena and one moment for each of the changed players,
// spread over the whole map.
quillhaven_viewmodel::player_tracker::TrackerChanges ten_changed(const TrackedPlayers& players) {
  quillhaven_viewmodel::player_tracker::TrackerChanges changes;
  for (int i = 0; i < INCREMENTAL_CHANGED; ++i) {
    // The stride is 100,000 / 10 = 10,000 players. For i = 3 the key is 600,000,000 + 3 * 10,000 *
    // 7 = 600,210,000, which is player 30,000. at() throws if the id is not in the map.
    const auto& p = players.at(600'000'000 + i * (INCREMENTAL_PLAYERS / INCREMENTAL_CHANGED) * 7);
    changes.mark_details(p.db_id);
    changes.mark_arena(p.db_id, p.arena_ids.back());
    changes.mark_timestamp(p.db_id, p.timestamps.back());
  }
  return changes;
}

void BM_TrackerIncrementalRows(benchmark::State& state) {
  const auto players = make_large_tracker();
  const auto changes = ten_changed(players);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto written = PlayerTracker::to_rows(changes, players);
    rows = written.players.size() + written.arenas.size() + written.timestamps.size();
    benchmark::DoNotOptimize(written);
  }
  // Ten changed players should give ten player, ten arena and ten timestamp rows, 30 in all. Any
  // other count means the loop timed a different workload, so the run is marked as failed.
  if (rows != 3 * INCREMENTAL_CHANGED) state.SkipWithError("the changes did not give one row of each kind each");
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TrackerIncrementalRows)->Unit(benchmark::kMicrosecond);

// One call on a map built just before it, so the looked-up players and the rows' memory are not warm. Timed
// by hand: pausing the benchmark's own timer costs more than the call.
void BM_TrackerIncrementalRowsFresh(benchmark::State& state) {
  for (auto _ : state) {
    auto players = make_large_tracker();
    const auto changes = ten_changed(players);
    const auto start = std::chrono::steady_clock::now();
    {
      auto written = PlayerTracker::to_rows(changes, players);
      benchmark::DoNotOptimize(written);
    }
    // The block above has already destroyed the rows, so the measured time includes freeing them.
    // The map's own construction and destruction fall outside the two clock readings.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
// About 0.5 s after a dropped map, mimalloc hands its pages back to the system inside whichever allocation comes
// next, stalling that one call for a millisecond or so: the median shows the call, the mean includes the stall.
BENCHMARK(BM_TrackerIncrementalRowsFresh)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5);

// The whole section a save spends under the shared lock: copying the log and building its rows.
void BM_TrackerIncrementalSaveLocked(benchmark::State& state) {
  auto shared = quillhaven_viewmodel::player_tracker::new_player_tracker();
  shared->value.tracked_players = make_large_tracker();
  // The map has to be filled first, because ten_changed looks its players up there.
  shared->value.changes = ten_changed(shared->value.tracked_players);
  for (auto _ : state) {
    // Taking and releasing the lock is part of each pass. The copy and the rows are declared after
    // it, so they are freed while it is still held.
    std::shared_lock lock(shared->lock);
    const auto& t = shared->value;
    auto copy = t.changes;
    auto rows = PlayerTracker::to_rows(copy, t.tracked_players);
    benchmark::DoNotOptimize(copy);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_TrackerIncrementalSaveLocked)->Unit(benchmark::kMicrosecond);

void BM_TrackerLoad(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  (void)tracker::import_tracker_rows(pool, PlayerTracker::import_rows(sample_tracker()));
  for (auto _ : state) {
    auto rows = tracker::read_tracker_rows(pool);
    if (!rows) state.SkipWithError("read failed");
    // from_rows is given the rows to take over, so each pass reads them anew; the figure covers
    // both the read and rebuilding the map.
    auto players = PlayerTracker::from_rows(std::move(*rows));
    benchmark::DoNotOptimize(players);
  }
}
BENCHMARK(BM_TrackerLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: stepping through the four tables with raw statements, reading every column.
void BM_RawTrackerSelect(benchmark::State& state) {
  TempDb t;
  {
    auto pool = db::open_database_and_migrate(t.path).value();
    (void)tracker::import_tracker_rows(pool, PlayerTracker::import_rows(sample_tracker()));
  }
  sqlite3* raw = nullptr;
  // The pool went out of scope with the block above, so this is a separate connection to the
  // filled file.
  sqlite3_open(t.path.c_str(), &raw);
  for (auto _ : state) {
    for (const char* sql : {"SELECT account_id, last_name, clan_id, clan, notes FROM tracked_player",
                            "SELECT account_id, name FROM tracked_player_name",
                            "SELECT account_id, arena_id, in_division FROM tracked_player_arena",
                            "SELECT account_id, seen_at, in_division FROM tracked_player_timestamp"}) {
      // Each table's statement is prepared again on every pass, so preparing counts in the time.
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(raw, sql, -1, &s, nullptr);
      // Text columns are touched through their byte length and the rest as integers, so each
      // column of each row is visited without building any objects.
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(s); ++c)
          benchmark::DoNotOptimize(sqlite3_column_type(s, c) == SQLITE_TEXT ? sqlite3_column_bytes(s, c)
                                                                            : sqlite3_column_int64(s, c));
      sqlite3_finalize(s);
    }
  }
  sqlite3_close(raw);
}
BENCHMARK(BM_RawTrackerSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
