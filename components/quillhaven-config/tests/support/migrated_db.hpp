#pragma once
// A migrated database in a private folder, filled through the sqlite3 shell.

#include "quillhaven_config/db/database.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qh_test {

struct MigratedDb {
  qh_test::TempDir dir;
  std::filesystem::path path = dir.path / "quillhaven.db";
  quillhaven_config::db::DbPool pool = quillhaven_config::db::open_database_and_migrate(path).value();

  std::string shell(const std::string& sql) const { return qh_test::sqlite3_shell(path, sql); }
  void fill(const std::string& sql) const {
    const std::string out = shell(sql);
    ASSERT_EQ(out, "") << out;
  }
};

}  // namespace qh_test
