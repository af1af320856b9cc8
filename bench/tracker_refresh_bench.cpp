// The tracker's refresh reads over a 50,000-match index against the sqlite3 shell running the same statements
// with their values written in.

#include "krev_core/temp_dir.hpp"
#include "quillhaven/ui/player_tracker/refresh.hpp"
#include "quillhaven_config/db/database.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace pt = quillhaven::ui::player_tracker;

constexpr int kMatches = 50'000;

// 50,000 matches of twelve: the recorder (one of three own accounts) and eleven of 20,000 others, the first of
// them in the recorder's division in every fifth match.
const char* const kFill = R"sql(
INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50000)
INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, game_mode_id)
SELECT x, 1700000000 + x * 60, 'm' || (x % 20), 'Domination', 'RandomBattle', 'pvp', 7 FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50000)
INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
                           self_damage, results_available, indexed_at)
SELECT x, 1, '/live/' || x, x, 'win', 1 + x % 3, 1, x % 90000, 1, 1 FROM n;
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50000),
               k(y) AS (SELECT 0 UNION ALL SELECT y + 1 FROM k WHERE y < 11),
               v(x, y, account) AS (SELECT x, y, CASE WHEN y = 0 THEN 1 + x % 3
                                                     ELSE 1000 + (x * 7919 + y * 104729) % 20000 END FROM n, k)
INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, nation, species,
                             tier, relation, division_id, is_test_ship)
SELECT x, account, 'player' || account, 'C' || (account % 300), y + 1, 'PX', 'Ship', 'usa', 'Destroyer', 9,
       CASE WHEN y = 0 THEN 'self' WHEN y < 6 THEN 'ally' ELSE 'enemy' END,
       CASE WHEN x % 5 = 0 AND y <= 1 THEN 7 ELSE NULL END, 0 FROM v;
)sql";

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
    auto conn = pool.acquire().value();
    if (!conn->execute_script(kFill)) std::abort();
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

void BM_TrackerRefreshReads(benchmark::State& state) {
  Index& db = index();
  for (auto _ : state) {
    auto refresh = pt::read_index_refresh(db.pool);
    benchmark::DoNotOptimize(refresh.players.data());
  }
  state.counters["players"] = static_cast<double>(db.players);
  state.counters["matches"] = kMatches;
}
BENCHMARK(BM_TrackerRefreshReads)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteShellSameStatements(benchmark::State& state) {
  Index& db = index();
  const std::string command = "sqlite3 -readonly '" + db.path.string() + "' < '" + db.script.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the sqlite3 shell failed");
  }
}
BENCHMARK(BM_SqliteShellSameStatements)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
