#pragma once
// A migrated database in a private folder, filled through the sqlite3 shell.

#include "quillhaven_config/db/database.hpp"

#include "../support/test_support.hpp"

#include <gtest/gtest.h>

namespace quillhaven_config::index::testing {

struct IndexDb {
  qh_test::TempDir dir;
  std::filesystem::path path = dir.path / "quillhaven.db";
  db::DbPool pool = db::open_database_and_migrate(path).value();

  std::string shell(const std::string& sql) const { return qh_test::sqlite3_shell(path, sql); }
  void fill(const std::string& sql) const {
    const std::string out = shell(sql);
    ASSERT_EQ(out, "") << out;
  }
};

}  // namespace quillhaven_config::index::testing
