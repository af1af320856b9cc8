// The program's session-statistics records: each change under the records' own write access, and a save
// taken while games are added never stores a list caught in the middle of a change.
#include "quillhaven/boot/wiring/session_stats_records.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_run/sqlite_shell.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/db/database.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace quillhaven;
namespace stats = state::tabs::stats;
using boot::wiring::PersistedSessionStats;

// Builds a separate tab state for each test, so counts and lists start from that test's own
// records and settings.
std::unique_ptr<state::tab_state::TabState> new_state() {
  return state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

// Makes a game whose time is the given number of seconds after 10:00:00, split into padded minutes
// and seconds: game(75) gets "01.01.2025 10:01:15". The sort key stays unset here; the records
// fill it in when the game is added.
stats::PerGameStat game(int second, std::uint64_t damage = 0) {
  stats::PerGameStat g;
  // The ship is the same for all of these games, so two calls with the same second describe the
  // same game whatever the damage.
  g.ship_id = 1;
  g.game_time = "01.01.2025 10:" + std::string(second < 600 ? "0" : "") + std::to_string(second / 60) + ":" +
                (second % 60 < 10 ? "0" : "") + std::to_string(second % 60);
  g.damage = damage;
  return g;
}

TEST(PersistedSessionStats, EachChangeIsCountedOnTheRecordsAndNotTheSettings) {
  auto state = new_state();
  PersistedSessionStats records(state->records);
  {
    // This access ends with its block, before the counts below are read and before the calls on
    // the records take accesses of their own.
    auto write = state->records->write();
    auto& r = state->records->value();
    // Two charts, so that removing chart 4 can be told from clearing them all.
    r.chart_configs[4] = {};
    r.chart_configs[5] = {};
    r.chart_runtime[4].copy_image_requested = true;
    r.chart_runtime[5] = {};
    // The overview goes in behind a chart's tab, so the check that it is active does not merely
    // find the first tab.
    r.stats_dock_state =
        state::dock::new_layout(std::vector{stats::StatsSubTab::charts(4), stats::StatsSubTab::overview()});
  }
  // Read after the setup, whose own write access must not count among the changes tested below.
  const auto records_before = state->records->write_accesses();
  const auto settings_before = state->settings->write_accesses();

  // The later game goes in first. By damage the list becomes 10, then 20 10, then 20 30, as the
  // third call swaps out the record for second 2.
  records.add_game(game(2, 10));
  records.add_game(game(1, 20));
  records.add_game(game(2, 30));  // the same game again: replaced
  records.remove_chart_config(4);
  records.show_overview();
  {
    auto read = state->records->read();
    const auto& r = state->records->value();
    ASSERT_EQ(r.session_stats.games.size(), 2u);
    EXPECT_EQ(r.session_stats.games[0].damage, 20u) << "in sort-key order";
    EXPECT_EQ(r.session_stats.games[1].damage, 30u) << "the newer record of the same game";
    // The key was derived from "01.01.2025 10:00:02" when the game was added. With the year in
    // front, comparing keys as text gives the order in time.
    EXPECT_EQ(r.session_stats.games[1].sort_key, "2025-01-01 10:00:02");
    EXPECT_EQ(r.chart_configs.size(), 1u);
    EXPECT_FALSE(r.chart_configs.contains(4));
    EXPECT_FALSE(r.chart_runtime.contains(4)) << "the runtime state goes with its chart";
    EXPECT_TRUE(r.chart_runtime.contains(5));
    const auto at = state::dock::find_tab(r.stats_dock_state, stats::StatsSubTab::overview());
    ASSERT_TRUE(at);
    EXPECT_EQ(r.stats_dock_state.surfaces[0].tree.nodes[0].leaf.active, at->tab);
  }
  // Three adds, the chart's removal and the switch to the overview make five. Replacing a game
  // counts once although it both removes and inserts, and the read access above adds nothing.
  EXPECT_EQ(state->records->write_accesses(), records_before + 5);

  records.clear_games();
  {
    auto read = state->records->read();
    EXPECT_TRUE(state->records->value().session_stats.games.empty());
    EXPECT_EQ(state->records->value().chart_configs.size(), 1u) << "clearing the games keeps the charts";
  }
  // Unlike clear_games, this also empties the charts and their runtime state.
  boot::wiring::clear_session_stats(*state->records);
  {
    auto read = state->records->read();
    EXPECT_TRUE(state->records->value().chart_configs.empty());
    EXPECT_TRUE(state->records->value().chart_runtime.empty());
  }
  // The five changes from before plus the two clearings.
  EXPECT_EQ(state->records->write_accesses(), records_before + 7);
  EXPECT_EQ(state->settings->write_accesses(), settings_before);
}

// Each add replaces one of the games with a newer record of itself (removing the old one first) or adds a
// new one; a save caught between the two steps would store a game too few.
TEST(PersistedSessionStats, ASaveWhileGamesAreAddedStoresAWholeList) {
  krev_core::TempDir temp{"qh-stats-save"};
  const auto path = temp.path() / "quillhaven.db";
  auto pool = quillhaven_config::db::open_database_and_migrate(path);
  ASSERT_TRUE(pool.has_value());
  auto state = new_state();
  PersistedSessionStats records(state->records);
  // Games 0 to 49 are in the list before the thread starts, so every save has to contain all of
  // them.
  constexpr int kept = 50;
  for (int i = 0; i < kept; ++i) records.add_game(game(i));

  db::StateContext context;
  // The handles lead to the same records the thread is changing, so each save reads them live.
  context.handles = state->persisted_handles();
  context.forms = db::stored_forms::state_forms();
  context.protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));

  constexpr int rounds = 4000;
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (int i = 0; i < rounds; ++i) {
      // Every fourth change adds a game after the others; the rest replace one of the first ones.
      records.add_game(i % 4 == 3 ? game(kept + i / 4) : game(i % kept, static_cast<std::uint64_t>(i) + 1));
    }
    done = true;
  });
  int saves = 0;
  std::vector<std::string> faults;
  // At least three saves are made even if the thread finishes early, and saving goes on for as
  // long as it is adding.
  while (saves < 3 || !done) {
    ASSERT_TRUE(db::write_app_state(*pool, context).has_value());
    ++saves;
    // Reading by id gives the rows in stored order, so the keys show whether the list was sorted
    // when it was saved.
    const std::string rows = qh_test::sqlite_shell(path, "SELECT game_time, sort_key FROM session_stats ORDER BY id");
    std::istringstream lines(rows);
    std::set<std::string> times;
    std::string line, previous_key;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      ++count;
      const auto bar = line.find('|');
      const std::string key = line.substr(bar + 1);
      if (key < previous_key) faults.push_back("out of order: " + line);
      previous_key = key;
      times.insert(line.substr(0, bar));
    }
    // Fewer distinct times than rows means that one time occurs in two rows.
    if (times.size() != count) faults.push_back("a game stored twice");
    // Only the first games are looked for: how many of the later ones a save holds depends on
    // timing.
    for (int i = 0; i < kept; ++i) {
      if (!times.contains(game(i).game_time)) faults.push_back("game " + std::to_string(i) + " missing");
    }
    // Leaves the loop and not the test, so the thread is still joined.
    if (!faults.empty()) break;
  }
  adder.join();
  // The text after the check is evaluated only when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(faults.empty()) << faults.front() << " after " << saves << " saves";
  // With the thread finished the number is exact: 50 games from the start and 4000 / 4 = 1000 new
  // ones make 1050.
  ASSERT_TRUE(db::write_app_state(*pool, context).has_value());
  EXPECT_EQ(qh_test::sqlite_shell(path, "SELECT count(*) FROM session_stats"), std::to_string(kept + rounds / 4));
}

}  // namespace
