// The Search tab's statements on an index of 50,000 battles, each beside the sqlite3 shell running the same
// SQL on the same file (counter shell_us, and ratio = ours over the shell's; the target is at most 1.2), the
// empty query's search, and one frame of the results table with 25 visible rows (target under 0.5 ms).
#include "headless_imgui.hpp"
#include "support/index_fixture.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/ui/search/search_tab/results_table.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_config/index/search.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace quillhaven_config;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBattles = 50000;

// against_shell calls this once before any clock starts, so preparing the index is charged neither
// to the shell nor to the loop.
const db::DbPool& pool() { return qh_bench::index_of(kBattles); }

// Seconds the shell takes to run `script` (after `setup`), less the same start without the statements.
double shell_seconds(const std::string& setup, const std::string& statement, int repeats) {
  // Writes a script with `count` copies of the statement and returns the seconds the shell took,
  // or -1 if it exited with an error.
  const auto run = [&](int count) {
    const auto script = std::filesystem::temp_directory_path() / "qh-search-tab-bench.sql";
    {
      // The inner block closes the stream, so the script is fully written before the shell reads
      // it.
      std::ofstream out(script);
      // Sends the rows to /dev/null to keep terminal output out of the time. The setup comes next
      // because the statements use its parameters.
      out << ".output /dev/null\n" << setup;
      for (int i = 0; i < count; ++i) out << statement << ";\n";
    }
    const std::string command = "sqlite3 -batch '" + pool().path().string() + "' < '" + script.string() + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  run(1);  // the file in the page cache
  // Zero statements leave the cost of starting the shell, opening the file and running the setup.
  const double empty = run(0);
  const double full = run(repeats);
  if (empty < 0 || full < 0) return -1.0;
  // With 0.01 s empty and 0.21 s for 200 repeats, one statement took 0.001 s. Noise can make the
  // empty run the longer one, and the difference is then held at 0.
  return std::max(full - empty, 0.0) / repeats;
}

// Runs `ours` in the loop; the shell's time for the same SQL is measured once beside it.
void against_shell(benchmark::State& state, const std::string& setup, const std::string& sql, int repeats,
                   const std::function<bool()>& ours) {
  (void)pool();
  const double shell = shell_seconds(setup, sql, repeats);
  // A negative time marks a failed run, and returning here skips the loop.
  if (shell < 0) {
    state.SkipWithError("the sqlite3 shell did not run");
    return;
  }
  // A separate clock, since the ratio needs the mean time of a round as a number inside this
  // function.
  const auto start = Clock::now();
  std::int64_t rounds = 0;
  for (auto _ : state) {
    if (!ours()) state.SkipWithError("the statement failed");
    ++rounds;
  }
  const double mine = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(rounds);
  // In microseconds whatever unit the benchmark is registered with.
  state.counters["shell_us"] = shell * 1e6;
  // A ratio of 0 means the shell's time was too small to compare, not that ours was instant.
  state.counters["ratio"] = shell > 0 ? mine / shell : 0.0;
}

// Each match is joined to one replay record: those with a file_mtime come first, then the latest
// indexed. A match without a record drops out. The text has to stay equal to what search_matches
// runs, or the ratio compares different work.
constexpr std::string_view kSearchReplays =
    "SELECT m.arena_id, m.timestamp, m.map, m.game_mode, m.game_mode_id, m.game_type, m.match_group, m.version_build, "
    "r.source_id, r.outcome, r.self_account_id, r.self_ship_id, (SELECT v.ship_name FROM indexed_vehicle v WHERE "
    "v.arena_id = m.arena_id AND v.ship_id = r.self_ship_id LIMIT 1) AS self_ship_name, r.self_survived, "
    "r.self_damage, r.self_kills, r.self_pr, r.results_available, r.replay_path, r.file_mtime FROM indexed_match m "
    "JOIN replay_record r ON r.record_id = ( SELECT rr.record_id FROM replay_record rr WHERE rr.arena_id = m.arena_id "
    "ORDER BY (rr.file_mtime IS NOT NULL) DESC, rr.indexed_at DESC LIMIT 1 ) WHERE 1=1 ORDER BY m.timestamp DESC, "
    "m.arena_id DESC LIMIT ?1";

void BM_SearchEmptyQuery(benchmark::State& state) {
  against_shell(state, ".parameter set ?1 501\n", std::string(kSearchReplays), 200, [] {
    // An empty expression filters nothing, so a full page must come back; fewer rows count as a
    // failure.
    auto found = index::search_matches(pool(), query::QueryExpr{}, {}, index::SearchSortKey::Date,
                                       index::SortDirection::Descending);
    return found && found->rows.size() == index::SEARCH_RESULT_LIMIT;
  });
}
BENCHMARK(BM_SearchEmptyQuery)->Unit(benchmark::kMillisecond);

void BM_ShipNameById(benchmark::State& state) {
  // The id is written twice, as the shell's parameter and in the call, and both must change
  // together.
  against_shell(state, ".parameter set ?1 2150\n", "SELECT ship_name FROM indexed_vehicle WHERE ship_id = ?1 LIMIT 1",
                2000, [] { return index::ship_name_by_id(pool(), 2150).has_value(); });
}
BENCHMARK(BM_ShipNameById)->Unit(benchmark::kMicrosecond);

void BM_LatestPlayerName(benchmark::State& state) {
  // Account 4242 likewise appears on both sides.
  against_shell(state, ".parameter set ?1 4242\n",
                "SELECT v.player_name FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id WHERE "
                "v.account_id = ?1 ORDER BY m.timestamp DESC LIMIT 1",
                2000, [] { return index::latest_player_name(pool(), 4242).has_value(); });
}
BENCHMARK(BM_LatestPlayerName)->Unit(benchmark::kMicrosecond);

void BM_MissingGameModeCount(benchmark::State& state) {
  against_shell(state, "", "SELECT COUNT(*) FROM indexed_match WHERE game_mode_id IS NULL", 2000,
                [] { return index::matches_missing_game_mode_count(pool()).has_value(); });
}
BENCHMARK(BM_MissingGameModeCount)->Unit(benchmark::kMicrosecond);

void BM_SearchShips(benchmark::State& state) {
  // The outer double quotes group the argument for the shell's command, and the inner single
  // quotes make it an SQL text value. The pattern starts with %, so no index can narrow the search
  // and every vehicle row is read, hence just 10 repeats.
  against_shell(state, ".parameter set ?1 \"'ship1'\"\n.parameter set ?2 50\n",
                "SELECT v.ship_id, MAX(v.ship_name) AS ship_name, COUNT(DISTINCT v.arena_id) AS match_count FROM "
                "indexed_vehicle v WHERE LOWER(v.ship_name) LIKE '%' || LOWER(?1) || '%' GROUP BY v.ship_id ORDER BY "
                "match_count DESC LIMIT ?2",
                10, [] { return index::search_ships(pool(), "ship1", 50).has_value(); });
}
BENCHMARK(BM_SearchShips)->Unit(benchmark::kMillisecond);

void BM_ListSources(benchmark::State& state) {
  against_shell(state, "", "SELECT source_id, name, kind, root_path FROM index_source ORDER BY added_at DESC", 2000,
                [] { return index::list_sources(pool()).has_value(); });
}
BENCHMARK(BM_ListSources)->Unit(benchmark::kMicrosecond);

void BM_DistinctMaps(benchmark::State& state) {
  // The limit of 50 must match the one passed to distinct_maps.
  against_shell(state, ".parameter set ?1 50\n",
                "SELECT map, COUNT(*) AS match_count FROM indexed_match WHERE map <> '' GROUP BY map ORDER BY "
                "match_count DESC, map ASC LIMIT ?1",
                300, [] { return index::distinct_maps(pool(), 50).has_value(); });
}
BENCHMARK(BM_DistinctMaps)->Unit(benchmark::kMillisecond);

// One frame of the results table with 25 rows on screen (of 500), each checking its replay file.
void BM_ResultsTableFrame(benchmark::State& state) {
  using namespace quillhaven::ui::search::search_tab;
  quillhaven_i18n::set_current_locale("en");
  // Holds the replay files and must outlive the loop, because the directory is removed when this
  // object goes.
  krev_core::TempDir dir{"qh-results-bench"};
  std::vector<index::SearchResultRow> rows(500);
  // Runs parallel to rows: name i belongs to row i, so both need the same length.
  std::vector<std::optional<std::string>> ships(rows.size(), std::string("Yamato"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].timestamp = 1700000000 + static_cast<std::int64_t>(i) * 600;
    rows[i].map = "spaces/16_OC_bees_to_honey";
    rows[i].game_type = "RandomBattle";
    rows[i].self_damage = 123456;
    rows[i].self_kills = 3;
    rows[i].self_pr = 1650.0;
    rows[i].file_mtime = 1;
    rows[i].replay_path = (dir.path() / (std::to_string(i) + ".wowsreplay")).string();
    // A one-byte file is enough for the table's check to find it. The temporary stream closes at
    // the end of the statement.
    std::ofstream(rows[i].replay_path) << "x";
  }
  // Exactly the header and 25 rows fit, so the other 475 lie outside the window.
  const float height = RESULT_HEADER_HEIGHT + 25 * RESULT_ROW_HEIGHT;
  qh_test::HeadlessImGui gui(1400.0F, height + 40.0F);
  for (auto _ : state) {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1400.0F, height));
      ImGui::Begin("results", nullptr, ImGuiWindowFlags_NoDecoration);
      SearchResultsTable table;
      // The table is filled anew in each frame, and that is part of the measured time.
      table.rows = rows;
      table.ship_names = ships;
      table.number_locale = "en";
      show_results_table(table);
      ImGui::End();
    });
  }
}
BENCHMARK(BM_ResultsTableFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
