#include "quillhaven_config/db/database.hpp"

#include "../support/test_db.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven_config::db;
using qh_test::sqlite3_shell;

using Db = qh_test::TestDb;

template <class T>
void expect_read(Db& db, const std::string& stored, std::optional<T> expected) {
  SCOPED_TRACE(stored);
  db.store("k", stored);
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  EXPECT_EQ(get_setting<T>(db.pool, "k"), expected);
  const auto events = logs.events();
  if (expected) {
    EXPECT_TRUE(events.empty());
  } else {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, spdlog::level::warn);
    EXPECT_TRUE(events[0].message.starts_with("Failed to deserialize setting 'k': ")) << events[0].message;
  }
}

TEST(SettingRead, DecodesStrictlyAndWarnsOnceForEachBadValue) {
  Db db;
  expect_read<bool>(db, "true", true);
  expect_read<bool>(db, " \n false\t", false);
  for (const char* bad : {"1", "True", "\"true\"", "true x", "", "null"}) expect_read<bool>(db, bad, std::nullopt);

  expect_read<std::uint64_t>(db, "20", 20);
  expect_read<std::uint64_t>(db, "18446744073709551615", UINT64_MAX);
  for (const char* bad : {"20.0", "2e1", "-5", "\"20\"", "18446744073709551616"})
    expect_read<std::uint64_t>(db, bad, std::nullopt);

  expect_read<float>(db, "2", 2.0f);
  expect_read<float>(db, "1.15", 1.15f);
  expect_read<float>(db, "0.1000000000000000055511151231257827", 0.1f);
  expect_read<float>(db, "null", std::nullopt);

  expect_read<std::optional<std::string>>(db, "null", std::optional<std::string>());
  expect_read<std::optional<std::string>>(db, "\"en\"", std::optional<std::string>("en"));
  expect_read<std::string>(db, "null", std::nullopt);
}

TEST(SettingRead, WarningNamesTheCauseWithoutQuotingTheStoredText) {
  Db db;
  const std::pair<const char*, const char*> cases[] = {
      {"true x", "trailing characters at line 1 column 6"},
      {"false\n  SECRET", "trailing characters at line 2 column 3"},
      {"true}", "trailing characters at line 1 column 5"},
      {"true \"SECRET\"", "trailing characters at line 1 column 13"},
      {"tru SECRET", "invalid JSON at line 1 column 4"},
      {"\"SECRET", "invalid JSON at line 1 column 8"},
      {"\"SECRET\"", "invalid type: expected a boolean"},
  };
  for (auto [stored, cause] : cases) {
    SCOPED_TRACE(stored);
    db.store("k", stored);
    qh_test::LogCapture logs({"quillhaven_config::queries"});
    EXPECT_EQ(get_setting<bool>(db.pool, "k"), std::nullopt);
    EXPECT_EQ(logs.messages(), std::vector<std::string>{std::string("Failed to deserialize setting 'k': ") + cause});
  }
}

TEST(SettingRead, MissingRowIsSilentAndFailedReadWarns) {
  Db db;
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  EXPECT_EQ(get_setting<bool>(db.pool, "never_written"), std::nullopt);
  EXPECT_TRUE(logs.events().empty());

  sqlite3_shell(db.path, "DROP TABLE settings;");
  EXPECT_EQ(get_setting<bool>(db.pool, "k"), std::nullopt);
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_EQ(logs.messages()[0], "Failed to read setting 'k' from DB: no such table: settings");
}

TEST(SettingWrite, EncodesCompactJsonAndReplacesTheRow) {
  Db db;
  ASSERT_TRUE(set_setting(db.pool, "s", std::string("q\"b\\s\tc\x01\x1f/\x7f\xc3\xa9")));
  ASSERT_TRUE(set_setting(db.pool, "f", true));
  ASSERT_TRUE(set_setting(db.pool, "o", std::optional<std::string>()));
  ASSERT_TRUE(set_setting(db.pool, "z", 1.0f));
  ASSERT_TRUE(set_setting(db.pool, "y", 1.15f));
  ASSERT_TRUE(set_setting(db.pool, "n", std::numeric_limits<float>::quiet_NaN()));
  ASSERT_TRUE(set_setting(db.pool, "f", false));
  ASSERT_TRUE(set_setting(db.pool, "Debug_Mode", true));
  ASSERT_TRUE(set_setting(db.pool, "", std::uint64_t{7}));
  // Python's json.dumps(ensure_ascii=False) agrees on each of these texts.
  EXPECT_EQ(sqlite3_shell(db.path, "SELECT key || '=' || value FROM settings ORDER BY key;"),
            "=7\nDebug_Mode=true\nf=false\nn=null\no=null\ns=\"q\\\"b\\\\s\\tc\\u0001\\u001f/\x7f\xc3\xa9\"\n"
            "y=1.15\nz=1.0\n");
}

TEST(SettingWrite, UnencodableValueIsRefusedAndTheStoredRowKept) {
  Db db;
  ASSERT_TRUE(set_setting(db.pool, "s", std::string("kept")));
  auto r = set_setting(db.pool, "s", std::string("bad \xff byte"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::Protocol);
  EXPECT_TRUE(r.error().to_string().starts_with("encountered unexpected or invalid data: ")) << r.error().to_string();
  EXPECT_EQ(get_setting<std::string>(db.pool, "s"), "kept");
}

TEST(MigrationFlag, OnlyTheJsonTrueCounts) {
  Db db;
  EXPECT_FALSE(is_migration_completed(db.pool));
  for (auto [stored, expected] : {std::pair{"true", true}, {"false", false}, {"\"true\"", false}, {"1", false}}) {
    db.store("migration_completed", stored);
    EXPECT_EQ(is_migration_completed(db.pool), expected) << stored;
  }
}

TEST(StartupRead, ReadsWithoutCreatingOrChangingAnything) {
  qh_test::TempDir dir;
  const auto missing = dir.path / "sub" / "quillhaven.db";
  auto none = read_setting_blocking_at<std::string>(missing, "code_integrity");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

  const auto db = dir.path / "quillhaven.db";
  {
    auto pool = open_database_and_migrate(db);
    ASSERT_TRUE(set_setting(*pool, "code_integrity", std::string("never")));
  }
  EXPECT_EQ(read_setting_blocking_at<std::string>(db, "code_integrity").value(), "never");
  EXPECT_EQ(read_setting_blocking_at<std::string>(db, "absent").value(), std::nullopt);

  // A file without the settings table yet: nothing, with the read warning.
  const auto bare = dir.path / "bare.db";
  sqlite3_shell(bare, "CREATE TABLE t (x);");
  qh_test::LogCapture logs({"quillhaven_config::queries"});
  EXPECT_EQ(read_setting_blocking_at<bool>(bare, "k").value(), std::nullopt);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"Failed to read setting 'k' from DB: no such table: settings"});
  EXPECT_EQ(sqlite3_shell(bare, ".tables"), "t\n");
}

}  // namespace
