/*
 * Checks how folders are registered as index sources and how index failures read as text. The
 * database tests each build their own MigratedDb, call the library through db.pool, and compare
 * returned values or read rows back with db.shell, so that stored state is checked as well as
 * answers. The last test needs no database and formats IndexError values directly.
 */
#include "quillhaven_config/index/sources.hpp"

#include "../support/migrated_db.hpp"

#include <thread>

namespace quillhaven_config::index {
namespace {

using IndexDb = qh_test::MigratedDb;
// The stored form keeps whole seconds.
constexpr Instant kNoon{1717243200, 999000000};

// The folder path decides identity here: the second call brings another name and a zero time, yet
// gets the first id and changes no column. kNoon carries 0.999 s, and the stored 1717243200 shows
// that the fraction is cut, not rounded up to 1717243201.
TEST(IndexSources, EnsuringAFolderTwiceGivesOneUnchangedRow) {
  IndexDb db;
  auto first = ensure_index_source(db.pool, "replays", IndexSourceKind::ImportedDir, "/g/replays", kNoon);
  auto second = ensure_index_source(db.pool, "other", IndexSourceKind::ImportedDir, "/g/replays", Instant{});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(db.shell("SELECT name, kind, root_path, added_at FROM index_source;"),
            "replays|imported_dir|/g/replays|1717243200\n");
}

TEST(IndexSources, KeepsOneLiveSource) {
  IndexDb db;
  auto live = live_source_id(db.pool, "/g/A", kNoon);
  ASSERT_TRUE(live);
  EXPECT_EQ(db.shell("SELECT name, kind, root_path, added_at FROM index_source;"),
            "Live replays|live|/g/A|1717243200\n");
  // Once a live row exists, a live request for another root gets that row: /g/B and /g/C both
  // yield the id made for /g/A, and root_path stays as first written.
  auto again = ensure_index_source(db.pool, "Live replays", IndexSourceKind::Live, "/g/B", kNoon);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *live);
  EXPECT_EQ(live_source_id(db.pool, "/g/C", kNoon).value(), *live);
  EXPECT_EQ(db.shell("SELECT root_path FROM index_source;"), "/g/A\n");
}

TEST(IndexSources, ResolvesAFolderToItsOwnerWhateverItsKind) {
  IndexDb db;
  auto imported = ensure_index_source(db.pool, "r", IndexSourceKind::ImportedDir, "/g/r", kNoon).value();
  // Ownership of the folder comes before kind, so the live lookup returns the imported source's
  // id.
  EXPECT_EQ(live_source_id(db.pool, "/g/r", kNoon).value(), imported);
  // Letter case and a trailing separator make another folder.
  EXPECT_NE(ensure_index_source(db.pool, "r", IndexSourceKind::ImportedDir, "/g/R", kNoon).value(), imported);
  EXPECT_NE(ensure_index_source(db.pool, "r", IndexSourceKind::ImportedDir, "/g/r/", kNoon).value(), imported);
}

TEST(IndexSources, ConcurrentFirstLiveLookupsShareOneRow) {
  IndexDb db;
  std::optional<SourceId> a;
  std::optional<SourceId> b;
  // Both threads may start before a live row exists, so the lookup and insert must settle on one
  // row between them. Each thread writes its own optional, read only after the joins.
  std::thread first([&] { a = live_source_id(db.pool, "/g/live", kNoon).value(); });
  std::thread second([&] { b = live_source_id(db.pool, "/g/live", kNoon).value(); });
  first.join();
  second.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(db.shell("SELECT count(*) FROM index_source WHERE kind = 'live';"), "1\n");
}

TEST(IndexSources, ListsTheReplayPathsOfASource) {
  IndexDb db;
  db.fill(
      "INSERT INTO index_source VALUES (1, 's', 'imported_dir', '/s', 0);"
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES (7, 0, 'm', 'g', "
      "'t', 'p');"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) VALUES "
      "(7, 1, '/s/a', 'win', 1, 0), (7, 1, '/s/b', 'win', 1, 0);");
  EXPECT_EQ(replay_paths_of_source(db.pool, SourceId{1}).value(), (std::unordered_set<std::string>{"/s/a", "/s/b"}));
  // An id without replay rows, such as 99, gives an empty set, not an error.
  EXPECT_TRUE(replay_paths_of_source(db.pool, SourceId{99}).value().empty());
}

TEST(IndexSources, FailsWithTheDatabaseError) {
  IndexDb db;
  db.pool.close();
  auto failed = live_source_id(db.pool, "/g", kNoon);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, IndexError::Kind::Database);
  EXPECT_TRUE(failed.error().to_string().starts_with("index database error: ")) << failed.error().to_string();
}

TEST(IndexError, DisplaysPathsAndIdsInDebugForm) {
  const auto create = IndexError::with_path(IndexError::Kind::CreateOrResolve, "C:\\Games\\replays");
  EXPECT_EQ(create.to_string(), "failed to create or resolve index source for \"C:\\\\Games\\\\replays\"");
  auto owned = IndexError::with_path(IndexError::Kind::RelocationTargetOwned, "/a\"b\n");
  // The source id is not an argument of with_path, so it is set afterwards, before to_string puts
  // it in the message.
  owned.source = SourceId{3};
  EXPECT_EQ(owned.to_string(), "cannot relocate to \"/a\\\"b\\n\": already owned by source SourceId(3)");
  auto nested = IndexError::with_path(IndexError::Kind::RelocationNested, "/a");
  nested.other = "/a/b";
  EXPECT_EQ(nested.to_string(), "cannot relocate \"/a\" to \"/a/b\": one contains the other");
  auto unknown = IndexError::with_path(IndexError::Kind::UnknownSource, {});
  unknown.source = SourceId{4};
  EXPECT_EQ(unknown.to_string(), "unknown source: SourceId(4)");
}

}  // namespace
}  // namespace quillhaven_config::index
