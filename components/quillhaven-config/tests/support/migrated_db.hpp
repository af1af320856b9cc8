#pragma once
// The migrated test database, filled through the sqlite3 shell.

#include "test_db.hpp"

#include <gtest/gtest.h>

namespace qh_test {

struct MigratedDb : TestDb {
  std::string shell(const std::string& text) const { return sql(text); }
  void fill(const std::string& text) const {
    const std::string out = sql(text);
    ASSERT_EQ(out, "") << out;
  }
};

}  // namespace qh_test
