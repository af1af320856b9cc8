// The session statistics and chart configurations as stored: read back with the sqlite3 shell after a save,
// and rows the shell wrote read by the load.
#include "state_support.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_run/sqlite_shell.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"

#include <gtest/gtest.h>

namespace quillhaven::db {
namespace {

namespace stats = state::tabs::stats;
using testing::new_state;

// The pool and the shell work on the same database file, so the shell sees what a save has
// committed and a load sees what the shell inserted.
class StoredSessionStats : public ::testing::Test {
 protected:
  // Can be called again on the same file: the schema is then already there and the stored rows
  // stay.
  DbPool open() {
    auto pool = quillhaven_config::db::open_database_and_migrate(path());
    EXPECT_TRUE(pool.has_value());
    return *pool;
  }
  std::filesystem::path path() const { return temp_.path() / "quillhaven.db"; }
  // The program's own stored forms, so the shell sees the JSON the program writes.
  static std::shared_ptr<StateContext> context(state::tab_state::TabState& state) {
    // context_for puts in the registry forms, whose text is only an index into a list in this
    // process. They are replaced here before any save or load uses the context.
    auto context = testing::context_for(state);
    context->forms = stored_forms::state_forms();
    return context;
  }
  std::string shell(const std::string& sql) const { return qh_test::sqlite_shell(path(), sql); }

  krev_core::TempDir temp_{"qh-session-stats"};
};

TEST_F(StoredSessionStats, GamesAndChartsReadBackInTheShell) {
  auto pool = open();
  auto state = new_state();
  {
    // The block ends the write access before the save below reads the same records.
    auto write = state->records->write();
    auto& r = state->records->value();
    stats::PerGameStat first;
    // An apostrophe and a two-byte UTF-8 letter have to come back unchanged, which shows that the
    // name is neither spliced into the SQL nor re-encoded.
    first.ship_name = "O'Brien \xC3\xA9";
    // Above 2,147,483,647, so it would not survive a signed 32-bit column read. The negative
    // player id and frags check the sign in the same way.
    first.ship_id = 4'179'506'160;
    first.game_time = "15.03.2025 20:14:07";
    first.sort_key = "2025-03-15 20:14:07";
    first.player_id = -3;
    first.damage = 123456;
    first.spotting_damage = 7;
    first.frags = -1;
    first.raw_xp = 1500;
    first.base_xp = 900;
    first.is_loss = true;
    first.is_div = true;
    first.match_group = "pvp";
    first.achievements = {{4, "First \"Blood\"", "d", "PCH_First", 2}};
    stats::PerGameStat second;
    second.game_time = "16.03.2025 08:00:00";
    second.sort_key = "2025-03-16 08:00:00";
    second.is_win = true;
    r.session_stats.games = {first, second};
    // The ships are deliberately out of order: the stored list must be [5,1], not sorted.
    r.chart_configs[3] = {stats::ChartableStat::WinRate, stats::ChartMode::Bar, {5, 1}, true, true, false, true};
    // A chart left at its defaults still gets a row, seen below as Damage, Line and an empty list.
    r.chart_configs[8] = {};
    r.chart_runtime[3].copy_image_requested = true;  // never stored
  }
  ASSERT_TRUE(write_app_state(pool, *context(*state)).has_value());

  EXPECT_EQ(shell("SELECT sort_key, ship_name, ship_id, player_id, game_time, match_group, damage, spotting_damage, "
                  "frags, raw_xp, base_xp, is_win, is_loss, is_draw, is_div FROM session_stats ORDER BY id"),
            "2025-03-15 20:14:07|O'Brien \xC3\xA9|4179506160|-3|15.03.2025 20:14:07|pvp|123456|7|-1|1500|900|0|1|0|1\n"
            "2025-03-16 08:00:00||0|0|16.03.2025 08:00:00||0|0|0|0|0|1|0|0|0");
  // The second game has no achievements, so its array has length 0 and json_extract finds nothing;
  // the shell prints each NULL as empty text, giving 0 followed by four bars.
  EXPECT_EQ(shell("SELECT json_array_length(achievements), json_extract(achievements, '$[0].game_param_id'), "
                  "json_extract(achievements, '$[0].display_name'), json_extract(achievements, '$[0].icon_key'), "
                  "json_extract(achievements, '$[0].count') FROM session_stats ORDER BY id"),
            "1|4|First \"Blood\"|PCH_First|2\n0||||");
  EXPECT_EQ(shell("SELECT chart_id, json_extract(config, '$.selected_stat'), json_extract(config, '$.mode'), "
                  "json_extract(config, '$.selected_ships'), json_extract(config, '$.rolling_average'), "
                  "json_extract(config, '$.show_labels') FROM chart_configs ORDER BY chart_id"),
            "3|WinRate|Bar|[5,1]|1|1\n8|Damage|Line|[]|0|0");

  // A removed game and chart are gone from the next save.
  {
    auto write = state->records->write();
    auto& r = state->records->value();
    // Takes out the first game, so the remaining row must be the one of 16 March. A save that only
    // added or updated rows would leave two.
    r.session_stats.games.erase(r.session_stats.games.begin());
    r.chart_configs.erase(3);
  }
  ASSERT_TRUE(write_app_state(pool, *context(*state)).has_value());
  EXPECT_EQ(shell("SELECT count(*), max(game_time) FROM session_stats"), "1|16.03.2025 08:00:00");
  EXPECT_EQ(shell("SELECT group_concat(chart_id) FROM chart_configs"), "8");
}

TEST_F(StoredSessionStats, RowsTheShellWroteLoadInSortKeyOrder) {
  // Called only so that the file and its tables exist before the shell writes to them.
  open();
  // The rows go in as Later, Unkeyed, Earlier, so neither insertion order nor its reverse gives
  // the expected result. An insert prints nothing, so empty output means that the shell reported
  // no error.
  ASSERT_EQ(shell("INSERT INTO session_stats (sort_key, ship_name, ship_id, game_time, damage, frags, is_win, "
                  "achievements) VALUES "
                  "('2025-03-16 08:00:00', 'Later', 2, '16.03.2025 08:00:00', 10, 1, 1, '[]'), "
                  "('', 'Unkeyed', 3, '01.01.2025 00:00:00', 0, 0, 0, '[]'), "
                  "('2025-03-15 20:14:07', 'Earlier', 1, '15.03.2025 20:14:07', 99, -2, 0, "
                  "'[{\"game_param_id\":4,\"display_name\":\"Medal\",\"description\":\"d\",\"icon_key\":\"K\","
                  "\"count\":3}]'); "
                  "INSERT INTO chart_configs (chart_id, config) VALUES (5, '{\"selected_stat\":\"Frags\","
                  "\"mode\":\"Line\",\"selected_ships\":[2],\"selected_ships_manually_changed\":true,"
                  "\"rolling_average\":false,\"combined\":true,\"show_labels\":false}')"),
            "");
  auto pool = open();
  auto state = new_state();
  ASSERT_TRUE(load_app_state(pool, *context(*state)).has_value());
  // Held to the end of the test, because r and the references taken from it point into the shared
  // records.
  auto read = state->records->read();
  const auto& r = state->records->value();
  std::vector<std::string> names;
  for (const auto& g : r.session_stats.games) names.push_back(g.ship_name);
  // Keys compare as text: the empty key comes first, then 2025-03-15 before 2025-03-16.
  EXPECT_EQ(names, (std::vector<std::string>{"Unkeyed", "Earlier", "Later"}));
  ASSERT_EQ(r.session_stats.games.size(), 3u);
  const auto& earlier = r.session_stats.games[1];
  // A negative count in the table has to load as negative and not wrap to a large number.
  EXPECT_EQ(earlier.frags, -2);
  EXPECT_EQ(earlier.damage, 99u);
  EXPECT_EQ(earlier.achievements, (std::vector<stats::SerializableAchievement>{{4, "Medal", "d", "K", 3}}));
  ASSERT_EQ(r.chart_configs.size(), 1u);
  const auto& chart = r.chart_configs.at(5);
  EXPECT_EQ(chart.selected_stat, stats::ChartableStat::Frags);
  EXPECT_EQ(chart.selected_ships, std::vector<std::uint64_t>{2});
  EXPECT_TRUE(chart.selected_ships_manually_changed);
  EXPECT_TRUE(chart.combined);
}

}  // namespace
}  // namespace quillhaven::db
