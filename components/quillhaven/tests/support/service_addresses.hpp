#pragma once
// Points every outside service of a run of the program at a local address, in the settings database that run
// opens, so that no test reaches beyond this machine. The database then counts as the program's own (its
// settings are read at start); no game folder is set, as at a first start.

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace qh_test {

// Nothing listens on port 1 of the loopback address: a connection there is refused at once.
inline constexpr std::string_view CLOSED_LOCAL_ADDRESS = "http://127.0.0.1:1";

inline void point_services_at(const std::filesystem::path& database, std::string_view base = CLOSED_LOCAL_ADDRESS) {
  std::filesystem::create_directories(database.parent_path());
  auto pool = quillhaven_config::db::open_database_and_migrate(database);
  ASSERT_TRUE(pool) << pool.error().to_string();
  const std::string root(base);
  const std::pair<std::string_view, std::string> settings[] = {
      {"constants_api_url", root},         {"data_repo_api_url", root},
      {"data_repo_raw_url", root},         {"expected_values_url", root + "/expected_values.json"},
      {"twitch_api_url", root + "/helix"}, {"twitch_auth_url", root + "/oauth2/validate"},
      {"release_api_url", root},           {"hullforge_url", root},
      {"group_server_url", root},          {"krev_dir", std::string()},
  };
  for (const auto& [key, value] : settings) {
    auto written = quillhaven_config::db::set_setting(*pool, key, value);
    ASSERT_TRUE(written) << key << ": " << written.error().to_string();
  }
  auto completed = quillhaven_config::db::set_setting(*pool, "migration_completed", true);
  ASSERT_TRUE(completed) << completed.error().to_string();
}

}  // namespace qh_test
