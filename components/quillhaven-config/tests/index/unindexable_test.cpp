/*
 * Checks the set of replay files that indexing should pass over, from marking a file to storing
 * the set and reading it back. An entry pairs a path with the file's modification time in whole
 * seconds, so a changed file becomes eligible again. The set is kept as JSON under one settings
 * key, and saving has to respect what another pass stored in the meantime.
 */
#include "quillhaven_config/index/unindexable.hpp"

#include "../support/migrated_db.hpp"
#include "qh_test_json/cpython.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace quillhaven_config::index {
namespace {

using IndexDb = qh_test::MigratedDb;

// Sets access and modification time alike, as utimensat takes them in that order. A failed
// ASSERT_EQ returns from this helper only, so the calling test would still run on.
void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanos) {
  const timespec times[2] = {{static_cast<time_t>(seconds), nanos}, {static_cast<time_t>(seconds), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Unindexable, SkipsAFileUntilItsModificationSecondChanges) {
  qh_test::TempDir dir;
  const auto replay = dir.path / "a.krevreplay";
  std::ofstream(replay) << "broken";
  set_mtime(replay, 1700000000, 300000000);
  Unindexable set;
  EXPECT_FALSE(set.should_skip(replay));
  EXPECT_TRUE(set.mark(replay));
  EXPECT_FALSE(set.mark(replay));
  set_mtime(replay, 1700000000, 900000000);
  EXPECT_TRUE(set.should_skip(replay));  // rewritten within the same second
  set_mtime(replay, 1700000001, 0);
  EXPECT_FALSE(set.should_skip(replay));
  EXPECT_TRUE(set.mark(replay));
  // Marking at the new second adds a pair and keeps the old one: 1700000000 and 1700000001 are
  // both held for the same path.
  EXPECT_EQ(set.entries.size(), 2u);

  EXPECT_FALSE(set.should_skip(dir.path / "A.krevreplay"));
  // A time before 1970 yields no entry, so the file can't be marked; a removed file has no time to
  // read and ends the same way.
  set_mtime(replay, -5, 0);
  EXPECT_FALSE(Unindexable::entry_for(replay));
  EXPECT_FALSE(set.mark(replay));
  std::filesystem::remove(replay);
  EXPECT_FALSE(set.mark(replay));
  EXPECT_FALSE(set.should_skip(replay));
}

// File times count 100 ns ticks, so 15,000,000 ticks past the Unix epoch are 1.5 s and give 1. One
// tick before the epoch gives no value.
TEST(Unindexable, ConvertsWindowsFileTimes) {
  EXPECT_EQ(unix_seconds_from_file_time(116444736000000000ULL), 0);
  EXPECT_EQ(unix_seconds_from_file_time(116444736000000000ULL + 15'000'000), 1);
  EXPECT_EQ(unix_seconds_from_file_time(116444735999999999ULL), std::nullopt);
}

TEST(Unindexable, StoresItsPairsAndReadsBothForms) {
  IndexDb db;
  EXPECT_TRUE(load_unindexable(db.pool).entries.empty());
  Unindexable set;
  set.entries.emplace("/r/a.krevreplay", 1700000000);
  ASSERT_TRUE(save_unindexable(set, db.pool));
  EXPECT_EQ(db.shell("SELECT value FROM settings WHERE key = 'replay_unindexable';"),
            "{\"entries\":[[\"/r/a.krevreplay\",1700000000]]}\n");

  // The object form and a bare array holding the entry list both load, and equal pairs collapse
  // into one. The inputs with size 0 load as an empty set without an error, including
  // 9223372036854775808, one above the signed 64-bit maximum.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {R"({"entries":[["a",1],["a",1]],"other":0})", 1},
      {R"([[["a",-1],["b",1]]])", 2},
      {R"({"entries":[["a",1,2]]})", 0},
      {R"({"entries":[["a",1.5]]})", 0},
      {R"({"entries":[["a",1e3]]})", 0},
      {R"({"entries":[["a",9223372036854775808]]})", 0},
      {R"({"other":[]})", 0},
      {R"({"entries":[],"entries":[]})", 0},
      {R"({"entries":null})", 0},
      {R"({"entries":[["a","12"]]})", 0},
      {R"({"entries":[["a",12.0]]})", 0},
      {R"([])", 0},
      {R"(null)", 0},
  };
  for (const auto& [stored, size] : cases) {
    ASSERT_TRUE(db::upsert_setting(db.pool, UNINDEXABLE_KEY, stored));
    EXPECT_EQ(load_unindexable(db.pool).entries.size(), size) << stored;
  }
  Unindexable odd;
  // Set order makes the text predictable: for equal paths the smaller second comes first, so -5
  // precedes 7.
  odd.entries.emplace("a\"b", -5);
  odd.entries.emplace("a\"b", 7);
  const auto text = db::SettingJson<Unindexable>::encode(odd).value();
  EXPECT_EQ(text, R"({"entries":[["a\"b",-5],["a\"b",7]]})");
  EXPECT_EQ(db::SettingJson<Unindexable>::decode(text).value(), odd);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text}).empty());
}

TEST(Unindexable, ConcurrentPassesKeepEachOthersMarks) {
  IndexDb db;
  Unindexable first = load_unindexable(db.pool);
  Unindexable second = load_unindexable(db.pool);
  first.entries.emplace("/r/a", 1);
  second.entries.emplace("/r/b", 2);
  // Both sets were loaded before either save, so neither knows the other's entry. The second save
  // must merge with the stored set, or /r/a would be lost.
  ASSERT_TRUE(save_unindexable(first, db.pool));
  ASSERT_TRUE(save_unindexable(second, db.pool));
  EXPECT_EQ(load_unindexable(db.pool).entries, (std::set<Unindexable::Entry>{{"/r/a", 1}, {"/r/b", 2}}));
}

}  // namespace
}  // namespace quillhaven_config::index
