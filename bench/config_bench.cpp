// The settings record and the player tracker against raw sqlite3 statements writing the same rows.

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/tracker/store.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace db = quillhaven_config::db;
namespace settings = quillhaven_config::settings;
namespace tracker = quillhaven_config::tracker;
using quillhaven_viewmodel::player_tracker::PlayerTracker;
using quillhaven_viewmodel::player_tracker::TrackedPlayers;

constexpr int TRACKED_PLAYERS = 50'000;
constexpr int ENCOUNTERS_PER_PLAYER = 8;

struct TempDb {
  fs::path dir;
  fs::path path;
  TempDb() {
    std::string tmpl = (fs::temp_directory_path() / "qh-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    path = dir / "quillhaven.db";
  }
  ~TempDb() { fs::remove_all(dir); }
};

settings::SettingsContext full_settings() {
  settings::SettingsContext c;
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
    auto conn = pool.acquire();
    auto stmt = (*conn)->prepare("SELECT key, value FROM settings");
    while (stmt->step().value_or(false)) rows.emplace_back(stmt->column_text(0), stmt->column_text(1));
  }
  pool.close();
  sqlite3* raw = nullptr;
  sqlite3_open(t.path.c_str(), &raw);
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* up = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(raw, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2",
                     -1, &up, nullptr);
  sqlite3_prepare_v2(raw, "SELECT value FROM settings WHERE key = ?1", -1, &get, nullptr);
  for (auto _ : state) {
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& [k, v] : rows) {
      sqlite3_bind_text(up, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_bind_text(up, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      sqlite3_step(up);
      sqlite3_reset(up);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    for (const auto& [k, v] : rows) {
      sqlite3_bind_text(get, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      sqlite3_step(get);
      benchmark::DoNotOptimize(sqlite3_column_text(get, 0));
      sqlite3_reset(get);
    }
  }
  sqlite3_finalize(up);
  sqlite3_finalize(get);
  sqlite3_close(raw);
}
BENCHMARK(BM_RawSettingsWriteAndRead)->Unit(benchmark::kMicrosecond);

TrackedPlayers make_tracker() {
  PlayerTracker t;
  std::mt19937_64 rng(7);
  for (int p = 0; p < TRACKED_PLAYERS; ++p) {
    const auto account = static_cast<tracker::AccountId>(500'000'000 + p * 13);
    for (int e = 0; e < ENCOUNTERS_PER_PLAYER; ++e) {
      const auto arena = static_cast<tracker::ArenaId>(rng() % 4'000'000'000ull);
      t.record_encounter(account, "player_" + std::to_string(p), 1000 + p % 50, "CLAN" + std::to_string(p % 50),
                         arena, {static_cast<std::int64_t>(1'700'000'000 + rng() % 30'000'000), 0}, e % 3 == 0);
    }
  }
  return std::move(t.tracked_players);
}

const TrackedPlayers& sample_tracker() {
  static const TrackedPlayers players = make_tracker();
  return players;
}

void BM_TrackerFullRewrite(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  quillhaven_viewmodel::player_tracker::TrackerChanges changes;
  changes.request_full_rewrite();
  const auto rows = PlayerTracker::to_rows(changes, sample_tracker());
  for (auto _ : state) {
    auto tx = pool.begin("BEGIN IMMEDIATE").value();
    auto r = tracker::write_tracker_rows(tx.connection(), rows);
    if (!r || !tx.commit()) state.SkipWithError("write failed");
  }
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
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr, nullptr,
               nullptr);
  sqlite3_stmt *player, *name, *arena, *stamp;
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player VALUES (?, ?, ?, ?, ?)", -1, &player, nullptr);
  sqlite3_prepare_v2(raw, "INSERT OR IGNORE INTO tracked_player_name VALUES (?, ?)", -1, &name, nullptr);
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player_arena VALUES (?, ?, ?)", -1, &arena, nullptr);
  sqlite3_prepare_v2(raw, "INSERT INTO tracked_player_timestamp VALUES (?, ?, ?)", -1, &stamp, nullptr);
  auto run = [](sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
  };
  for (auto _ : state) {
    sqlite3_exec(raw, "BEGIN IMMEDIATE; DELETE FROM tracked_player_name; DELETE FROM tracked_player_arena; "
                      "DELETE FROM tracked_player_timestamp; DELETE FROM tracked_player;",
                 nullptr, nullptr, nullptr);
    for (const auto& p : rows.players) {
      sqlite3_bind_int64(player, 1, p.row.account_id);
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

void BM_TrackerLoad(benchmark::State& state) {
  TempDb t;
  auto pool = db::open_database_and_migrate(t.path).value();
  (void)tracker::import_tracker_rows(pool, PlayerTracker::import_rows(sample_tracker()));
  for (auto _ : state) {
    auto rows = tracker::read_tracker_rows(pool);
    if (!rows) state.SkipWithError("read failed");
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
  sqlite3_open(t.path.c_str(), &raw);
  for (auto _ : state) {
    for (const char* sql : {"SELECT account_id, last_name, clan_id, clan, notes FROM tracked_player",
                            "SELECT account_id, name FROM tracked_player_name",
                            "SELECT account_id, arena_id, in_division FROM tracked_player_arena",
                            "SELECT account_id, seen_at, in_division FROM tracked_player_timestamp"}) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(raw, sql, -1, &s, nullptr);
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
