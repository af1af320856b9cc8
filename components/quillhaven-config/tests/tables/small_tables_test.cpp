#include "quillhaven_config/tables/small_tables.hpp"
#include "quillhaven_config/db/database.hpp"

#include "../support/migrated_db.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillhaven_config::tables {
namespace {

using qh_test::sqlite3_shell;

using Db = qh_test::MigratedDb;

std::span<const std::byte> bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

TEST(SmallTables, ReadNothingBeforeTheFirstSave) {
  Db db;
  EXPECT_EQ(load_render_options(db.pool).value(), std::nullopt);
  EXPECT_EQ(load_dock_layout(db.pool, "stats").value(), std::nullopt);
}

TEST(SmallTables, ReplaceRowsOfTheSameKey) {
  Db db;
  ASSERT_TRUE(save_dock_layout(db.pool, "stats", "{\"a\":1}"));
  ASSERT_TRUE(save_dock_layout(db.pool, "stats", "{\"a\":2}"));
  ASSERT_TRUE(save_dock_layout(db.pool, "player_tracker", "[]"));
  EXPECT_EQ(load_dock_layout(db.pool, "stats").value(), "{\"a\":2}");
  EXPECT_EQ(sqlite3_shell(db.path, "SELECT name, layout FROM dock_layouts ORDER BY name;"),
            "player_tracker|[]\nstats|{\"a\":2}\n");

  ASSERT_TRUE(save_cap_layout(db.pool, 4294967295, 1, bytes("old")));
  ASSERT_TRUE(save_cap_layout(db.pool, 4294967295, 1, bytes("new")));
  ASSERT_TRUE(save_cap_layout(db.pool, 4294967295, 2, bytes("two")));
  EXPECT_EQ(sqlite3_shell(db.path,
                          "SELECT map_id, scenario_config_id, CAST(layout_data AS TEXT) FROM cap_layouts "
                          "ORDER BY scenario_config_id;"),
            "4294967295|1|new\n4294967295|2|two\n");
  {
    auto tx = db.pool.begin().value();
    ASSERT_TRUE(delete_cap_layout(tx.connection(), 4294967295, 1));
    ASSERT_TRUE(save_cap_layout(tx.connection(), 7, 8, bytes("seven")));
    ASSERT_TRUE(tx.commit());
  }
  auto rows = load_cap_layouts(db.pool).value();
  std::ranges::sort(rows, {}, &CapLayoutRow::map_id);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].map_id, 7);
  EXPECT_EQ(rows[0].scenario_config_id, 8);
  EXPECT_TRUE(std::ranges::equal(rows[0].layout_data, bytes("seven")));
  EXPECT_EQ(rows[1].map_id, 4294967295);
  EXPECT_TRUE(std::ranges::equal(rows[1].layout_data, bytes("two")));

  ASSERT_TRUE(mark_replay_sent(db.pool, "/r/a.krevreplay"));
  ASSERT_TRUE(mark_replay_sent(db.pool, "/r/a.krevreplay"));
  EXPECT_EQ(sqlite3_shell(db.path, "SELECT replay_path FROM sent_replays;"), "/r/a.krevreplay\n");
}

TEST(SmallTables, ReturnStoredTextUnparsed) {
  Db db;
  sqlite3_shell(db.path, "INSERT INTO render_options (id, data) VALUES (1, 'not json');");
  EXPECT_EQ(load_render_options(db.pool).value(), "not json");
}

TEST(SmallTables, ReturnDatabaseErrors) {
  Db db;
  sqlite3_shell(db.path, "DROP TABLE dock_layouts;");
  EXPECT_FALSE(load_dock_layout(db.pool, "stats"));
  db.pool.close();
  EXPECT_FALSE(mark_replay_sent(db.pool, "x"));
}

}  // namespace
}  // namespace quillhaven_config::tables
