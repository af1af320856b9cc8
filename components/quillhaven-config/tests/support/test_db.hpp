/*
 * Opens and migrates the database first and sets the statement hook afterwards, so `statements`
 * starts empty and leaves out the migrations.
 */
#pragma once
// A freshly migrated database in a private temporary folder, with every statement it runs recorded.

#include "test_support.hpp"

#include "quillhaven_config/db/database.hpp"

#include <string>
#include <vector>

namespace qh_test {

struct TestDb {
  // Members initialize in declaration order: `path` needs `dir`, and `pool` needs `path`.
  TempDir dir;
  std::filesystem::path path = dir.path / "quillhaven.db";
  quillhaven_config::db::DbPool pool = quillhaven_config::db::open_database_and_migrate(path).value();
  std::vector<std::string> statements;

  TestDb() {
    pool.set_statement_hook([this](std::string_view sql) { statements.emplace_back(sql); });
  }
  std::string sql(const std::string& text) const { return sqlite3_shell(path, text); }
  std::string value(const std::string& key) const {
    // The key is pasted into the SQL, so it must not contain a single quote.
    return sql("SELECT value FROM settings WHERE key = '" + key + "';");
  }
  void store(const std::string& key, const std::string& json) {
    auto r = quillhaven_config::db::upsert_setting(pool, key, json);
    if (!r) throw std::runtime_error(r.error().to_string());
  }
};

}  // namespace qh_test
