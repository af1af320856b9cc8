/*
 * Checks how layout sets move between memory, the SQLite table and the cache file, above all at
 * start-up, where the table comes first and the file fills it when it is empty. Database tests get
 * a private migrated database and plant or inspect rows through the sqlite3 shell, so the code
 * under test is not its own witness. Captured log messages show which source was read and what was
 * dropped. Triggers that refuse a row stand in for a failing database, to show that a set is
 * copied whole or not at all.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replay_insights/cap_layout/archive.hpp"
#include "krev_replay_insights/cap_layout/persistence.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cap_layout_test;
using namespace krev_replay_insights::cap_layout;
using quillhaven_config::db::DbPool;

constexpr const char* kTarget = "krev_replay_insights::cap_layout";

// A migrated database and a place for cap_layouts.bin in a private folder.
struct Store {
  // Members are built in the order they are declared, so the folder exists before the paths and
  // the paths before the pool. They are destroyed in reverse, which lets go of the pool before the
  // folder.
  krev_core::TempDir dir{"qh-caplayout"};
  fs::path db_path = dir.path() / "quillhaven.db";
  fs::path file = dir.path() / "cap_layouts.bin";
  DbPool pool = quillhaven_config::db::open_database_and_migrate(db_path).value();

  std::string sql(const std::string& text) const { return sqlite3_shell(db_path, text); }
  // One line per row, such as "1|1\n2|1\n", sorted so that the order of insertion does not matter;
  // an empty table gives an empty string.
  std::string rows() const {
    return sql("SELECT map_id, scenario_config_id FROM cap_layouts ORDER BY map_id, scenario_config_id;");
  }
};

// The key columns are given apart from the blob, so a row can be filed under a key that its layout
// does not carry. The blob text goes into an X'...' literal and must hold an even number of hex
// digits.
std::string insert_row(std::int64_t map_id, std::int64_t scenario, const std::string& hex_blob) {
  return "INSERT INTO cap_layouts VALUES (" + std::to_string(map_id) + ", " + std::to_string(scenario) + ", X'" +
         hex_blob + "');";
}

// Fails every insert of a row with this map id.
std::string refuse_map(std::uint32_t map_id) {
  // ABORT undoes the failing statement but leaves the transaction and its earlier rows in place,
  // so an empty table afterwards shows that the caller rolled back.
  return "CREATE TRIGGER refuse BEFORE INSERT ON cap_layouts WHEN NEW.map_id = " + std::to_string(map_id) +
         " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
}

std::vector<std::string> messages_at(const qh_test::LogCapture& log, spdlog::level::level_enum level) {
  std::vector<std::string> out;
  for (const auto& e : log.events()) {
    if (e.level == level) out.push_back(e.message);
  }
  return out;
}

TEST(CapLayoutPersistence, RowsFromTheShellLoadUnderTheirKeyColumns) {
  Store store;
  auto two_points = layout(17, 3, {point(0, -1.5F, 2.5F, 100), point(1, 0, 0, 50)}, 7, "a map named at length");
  auto blob = serialize_layout(two_points).value();
  auto cut = blob;
  // A whole blob has a length divisible by 4, so five bytes fewer leaves one that the reader turns
  // down.
  cut.resize(cut.size() - 5);
  // Row 2 holds a layout of map 17 filed under key (40, 41).
  ASSERT_EQ(store.sql(insert_row(17, 3, hex(blob)) + insert_row(40, 41, hex(blob)) + insert_row(5, 6, hex(cut))), "");

  qh_test::LogCapture log({kTarget});
  const auto db = CapLayoutDb::load_from_db(store.pool);
  // The damaged row is skipped with a warning and does not stop the other two from loading.
  ASSERT_EQ(db.len(), 2U);
  EXPECT_EQ(to_json(db.entries().at({17, 3})), to_json(two_points));
  // The key columns decide where a layout is filed; the map id inside it stays as it was stored.
  EXPECT_EQ(db.entries().at({40, 41}).map_id, 17U);
  const auto warnings = messages_at(log, spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_TRUE(warnings[0].starts_with("failed to deserialize cap layout (5, 6): ")) << warnings[0];
  EXPECT_EQ(messages_at(log, spdlog::level::info), std::vector<std::string>{"loaded 2 cap layouts from SQLite"});
}

TEST(CapLayoutPersistence, RowsWeWriteReadBackInTheScript) {
  Store store;
  // The highest 32-bit map id shows that the column holds it as a positive number and not as -1.
  auto l = layout(4294967295U, 12, {point(3, 1, 2, 3)}, 9, "Île de la Cité");
  l.scenario = "Épopée";
  ASSERT_TRUE(save_layout_to_db(store.pool, l));
  l.game_mode = 10;  // the upsert replaces the blob
  ASSERT_TRUE(save_layout_to_db(store.pool, l));
  const auto row = store.sql("SELECT map_id, scenario_config_id, hex(layout_data) FROM cap_layouts;");
  ASSERT_TRUE(row.starts_with("4294967295|12|")) << row;
  // The prefix "4294967295|12|" is 10 + 1 + 2 + 1 = 14 characters and the shell ends the row with
  // a newline, so the blob is the size less 15.
  const auto blob_hex = row.substr(14, row.size() - 15);
  EXPECT_EQ(struct_script({"read-row", blob_hex}), to_json(l));
}

TEST(CapLayoutPersistence, SaveAllWritesEveryRowOrNone) {
  Store store;
  CapLayoutDb db;
  for (std::uint32_t map = 1; map <= 3; ++map) db.insert(layout(map, 1, {point(0, 1, 2, 3)}));
  // Rows for maps 1 and 2 are acceptable by themselves, so they must vanish along with the refused
  // one.
  ASSERT_EQ(store.sql(refuse_map(3)), "");
  auto failed = db.save_all_to_db(store.pool);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().to_string().find("refused"), std::string::npos) << failed.error().to_string();
  EXPECT_EQ(store.rows(), "");

  ASSERT_EQ(store.sql("DROP TRIGGER refuse;"), "");
  ASSERT_TRUE(db.save_all_to_db(store.pool));
  EXPECT_EQ(store.rows(), "1|1\n2|1\n3|1\n");
}

TEST(CapLayoutPersistence, StartUpMovesTheFileIntoAnEmptyTableAndThenReadsTheTable) {
  Store store;
  CapLayoutDb from_file;
  // `put` files a layout without looking for duplicates; `insert` would have turned (1, 2) away
  // and left nothing to remove.
  from_file.put({1, 1}, layout(1, 1, {point(0, 1, 2, 3)}));
  from_file.put({1, 2}, layout(1, 2, {point(0, 1, 2, 3)}));  // a duplicate of (1, 1)
  from_file.put({2, 1}, layout(2, 1, {point(0, 4, 5, 6)}));
  ASSERT_TRUE(from_file.save(store.file));

  {
    qh_test::LogCapture log({kTarget});
    SharedCapLayoutDb shared;
    install_startup_cap_layouts(shared, &store.pool, store.file);
    EXPECT_EQ(shared.db.len(), 2U);
    EXPECT_TRUE(shared.db.contains(1, 1));
    // The messages also fix the order of the steps: the table is read and found empty, then the
    // file is cleaned, and then its remaining count is reported.
    EXPECT_EQ(
        messages_at(log, spdlog::level::info),
        (std::vector<std::string>{"loaded 0 cap layouts from SQLite", "removed 1 duplicate cap layouts from cache",
                                  "loaded 2 cap layouts from cache"}));
  }
  EXPECT_EQ(store.rows(), "1|1\n2|1\n");
  // The file was written back without its duplicate.
  EXPECT_EQ(CapLayoutDb::load(store.file).value().len(), 2U);

  // The next start reads the table; the file, now different, is not consulted.
  CapLayoutDb other;
  // A layout that is absent from the table, so finding it later would mean that the file had been
  // read.
  other.put({9, 9}, layout(9, 9, {}));
  ASSERT_TRUE(other.save(store.file));
  const auto again = load_startup_cap_layouts(&store.pool, store.file);
  EXPECT_EQ(entries_json(again), entries_json(CapLayoutDb::load_from_db(store.pool)));
  EXPECT_FALSE(again.contains(9, 9));
}

TEST(CapLayoutPersistence, StartUpDeletesDuplicateRowsOnce) {
  Store store;
  const auto points = std::vector{point(0, 1, 2, 3), point(1, 4, 5, 6)};
  // The ids are part of the blob, so the three blobs of map 5 differ in their bytes; they are
  // duplicates because their points match.
  const auto blob = [&](std::uint32_t map, std::uint32_t scenario) {
    return hex(serialize_layout(layout(map, scenario, points)).value());
  };
  // Scenario 30 goes in first, to show that the lowest key is kept and not the earliest row. Map 6
  // has the same points but is another map, so its row stays.
  ASSERT_EQ(store.sql(insert_row(5, 30, blob(5, 30)) + insert_row(5, 10, blob(5, 10)) + insert_row(5, 20, blob(5, 20)) +
                      insert_row(6, 10, blob(6, 10))),
            "");
  {
    qh_test::LogCapture log({kTarget});
    const auto db = load_startup_cap_layouts(&store.pool, store.file);
    EXPECT_EQ(db.len(), 2U);
    EXPECT_TRUE(db.contains(5, 10));
    EXPECT_EQ(
        messages_at(log, spdlog::level::info),
        (std::vector<std::string>{"loaded 4 cap layouts from SQLite", "removed 2 duplicate cap layouts from SQLite"}));
  }
  EXPECT_EQ(store.rows(), "5|10\n6|10\n");

  // The second start finds the table already reduced and has no removal to report.
  qh_test::LogCapture log({kTarget});
  EXPECT_EQ(load_startup_cap_layouts(&store.pool, store.file).len(), 2U);
  EXPECT_EQ(messages_at(log, spdlog::level::info), std::vector<std::string>{"loaded 2 cap layouts from SQLite"});
}

TEST(CapLayoutPersistence, StartUpKeepsTheFileSetWhenTheCopyFails) {
  Store store;
  CapLayoutDb from_file;
  from_file.put({1, 1}, layout(1, 1, {point(0, 1, 2, 3)}));
  from_file.put({2, 1}, layout(2, 1, {point(0, 4, 5, 6)}));
  ASSERT_TRUE(from_file.save(store.file));
  ASSERT_EQ(store.sql(refuse_map(2)), "");

  qh_test::LogCapture log({kTarget});
  // The failed copy costs nothing in this run: both layouts from the file are still returned.
  EXPECT_EQ(load_startup_cap_layouts(&store.pool, store.file).len(), 2U);
  const auto errors = messages_at(log, spdlog::level::err);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_TRUE(errors[0].starts_with("Failed to migrate cap layouts to SQLite: ")) << errors[0];
  // Nothing half-copied: the next start tries the file again.
  EXPECT_EQ(store.rows(), "");
}

TEST(CapLayoutPersistence, StartUpWithoutDatabaseReadsOnlyTheFile) {
  krev_core::TempDir dir;
  const auto file = dir.path() / "cap_layouts.bin";
  // With no pool, a file that does not exist and a path that is not known both give an empty set
  // and no error.
  EXPECT_EQ(load_startup_cap_layouts(nullptr, file).len(), 0U);
  EXPECT_EQ(load_startup_cap_layouts(nullptr, std::nullopt).len(), 0U);

  CapLayoutDb db;
  db.put({3, 4}, layout(3, 4, {}));
  ASSERT_TRUE(db.save(file));
  EXPECT_TRUE(load_startup_cap_layouts(nullptr, file).contains(3, 4));
}

TEST(CapLayoutPersistence, FileLivesInTheApplicationDataFolder) {
  auto env = [](std::optional<std::string> appdata) {
    // The inner lambda holds its own copy of `appdata` because it outlives the call that made it.
    // The name is compared as a string_view, since == on two char pointers would compare
    // addresses.
    return [appdata](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "APPDATA" ? appdata : std::nullopt;
    };
  };
  EXPECT_EQ(cap_layouts_path(env("/users/u/AppData")), fs::path("/users/u/AppData/Quillhaven/data/cap_layouts.bin"));
  // Without APPDATA there is no path at all, which is the case that the nullopt argument of the
  // start-up load covers.
  EXPECT_EQ(cap_layouts_path(env(std::nullopt)), std::nullopt);
}

}  // namespace
