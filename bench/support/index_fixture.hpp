#pragma once
// An index of N battles (twelve players each) built with the program's own migrations, kept between
// benchmark runs under /tmp. Rows go in as the index writer writes them: battle, players, then record.

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/migrations.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace qh_bench {

namespace db = quillhaven_config::db;

// The index is kept between runs under /tmp, one per schema version, so that builds of other versions
// sharing the machine never meet a file migrated past them.
inline db::DbPool open_index_of(std::int64_t battles) {
  const auto version = quillhaven_config::db::migrations().back().version;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qh-bench-index-" + std::to_string(battles) + "-v" + std::to_string(version));
  std::filesystem::create_directories(dir);
  const auto path = dir / "quillhaven.db";
  if (!std::filesystem::exists(path)) {
    // Built under another name and renamed once complete, so a run that fails part way leaves no file that
    // a later run would take for the whole index.
    const auto building = dir / ("building-" + std::to_string(::getpid()) + ".db");
    auto opened = db::open_database_and_migrate(building);
    if (!opened) {
      std::fprintf(stderr, "index fixture: %s\n", opened.error().to_string().c_str());
      std::abort();
    }
    std::string script = R"sql(
        BEGIN;
        INSERT INTO index_source VALUES (1, 'Live replays', 'live', '/live', 0);
        WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?1)
        INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group, version_build, game_mode_id)
        SELECT n, 1600000000 + n * 600, CASE n % 4 WHEN 0 THEN 'spaces/16_OC_bees_to_honey' WHEN 1 THEN 'spaces/19_OC_prey'
          WHEN 2 THEN 'spaces/22_tierra_del_fuego' ELSE 'spaces/28_naval_mission' END, 'Domination', 'RandomBattle',
          'pvp', 8000 + n % 40, 7 FROM k;
        WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 11)
        INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, realm, ship_id, ship_index, ship_name,
          nation, species, tier, relation, division_id, survived, damage, kills, spotting, potential, received, pr,
          is_test_ship)
        SELECT m.arena_id, CASE p.i WHEN 0 THEN 10 ELSE 1 + (m.arena_id * 13 + p.i * 7919) % 50000 END,
          CASE p.i WHEN 0 THEN 'Me' ELSE 'player' || ((m.arena_id * 13 + p.i * 7919) % 50000) END, 'CL' || (p.i % 9),
          'eu', CASE p.i WHEN 0 THEN 1000 + m.arena_id % 50 ELSE 2000 + (m.arena_id + p.i) % 300 END,
          'IDX' || p.i, 'Ship' || ((m.arena_id + p.i) % 300), 'japan',
          CASE (m.arena_id + p.i) % 5 WHEN 0 THEN 'AirCarrier' WHEN 1 THEN 'Battleship' WHEN 2 THEN 'Cruiser'
            WHEN 3 THEN 'Destroyer' ELSE 'Submarine' END, 5 + (m.arena_id + p.i) % 6,
          CASE WHEN p.i = 0 THEN 'self' WHEN p.i < 6 THEN 'ally' ELSE 'enemy' END,
          CASE WHEN p.i < 2 AND m.arena_id % 4 = 0 THEN 1 ELSE NULL END, (m.arena_id + p.i) % 2,
          (m.arena_id * 31 + p.i * 977) % 200000, p.i % 4, 1000, 100000, 20000, 500 + (m.arena_id + p.i * 37) % 2500, 0
        FROM indexed_match m CROSS JOIN p;
        INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id,
          self_survived, self_damage, self_kills, self_pr, results_available, indexed_at)
        SELECT arena_id, 1, '/live/' || arena_id || '.krevreplay', timestamp, CASE arena_id % 3 WHEN 0 THEN 'win'
          WHEN 1 THEN 'loss' ELSE 'draw' END, 10, 1000 + arena_id % 50, arena_id % 2, (arena_id * 7919) % 150000,
          arena_id % 5, 800 + (arena_id * 31) % 2000, 1, timestamp FROM indexed_match;
        COMMIT;
        ANALYZE;
      )sql";
    script.replace(script.find("?1"), 2, std::to_string(battles));
    if (auto built = opened->acquire().value()->execute_script(script); !built) {
      std::fprintf(stderr, "index fixture of %lld battles: %s\n", static_cast<long long>(battles),
                   built.error().to_string().c_str());
      std::abort();
    }
    // Closing the only connection moves the write-ahead log into the file and removes it.
    opened->close();
    std::filesystem::rename(building, path);
  }
  return db::open_database_and_migrate(path).value();
}

inline const db::DbPool& index_of(std::int64_t battles) {
  static std::map<std::int64_t, db::DbPool> pools;
  auto it = pools.find(battles);
  if (it == pools.end()) it = pools.emplace(battles, open_index_of(battles)).first;
  return it->second;
}

}  // namespace qh_bench
