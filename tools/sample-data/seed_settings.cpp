// Points a data folder's settings at the generated sample installation, so the first README command
// starts the program on it: opens (creating and migrating) the database and stores `krev_dir`, marked as
// a stored state (`migration_completed`) so the program loads it rather than starting as on a first run.
// With --offline every outside service points at a closed local port, so a measuring run reaches nothing.
//
//     qh-seed-settings [--offline] <database file> <game folder>

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

int main(int argc, char** argv) {
  const bool offline = argc == 4 && std::string_view(argv[1]) == "--offline";
  if (argc != 3 && !offline) {
    std::fprintf(stderr, "usage: %s [--offline] <database file> <game folder>\n", argv[0]);
    return 2;
  }
  const char* database = argv[argc - 2];
  const char* game = argv[argc - 1];
  auto pool = quillhaven_config::db::open_database_and_migrate(database);
  if (!pool) {
    std::fprintf(stderr, "cannot open %s: %s\n", database, pool.error().message.c_str());
    return 1;
  }
  auto stored = quillhaven_config::db::set_setting(*pool, "krev_dir", std::string(game));
  if (!stored) {
    std::fprintf(stderr, "cannot store the game folder: %s\n", stored.error().message.c_str());
    return 1;
  }
  if (offline) {
    // Nothing listens on port 1 of the loopback address: a connection there is refused at once.
    const std::string root = "http://127.0.0.1:1";
    const std::pair<const char*, std::string> services[] = {
        {"constants_api_url", root},         {"data_repo_api_url", root},
        {"data_repo_raw_url", root},         {"expected_values_url", root + "/expected_values.json"},
        {"twitch_api_url", root + "/helix"}, {"twitch_auth_url", root + "/oauth2/validate"},
        {"release_api_url", root},           {"hullforge_url", root},
        {"group_server_url", root},
    };
    for (const auto& [key, value] : services) {
      if (auto written = quillhaven_config::db::set_setting(*pool, key, value); !written) {
        std::fprintf(stderr, "cannot store %s: %s\n", key, written.error().message.c_str());
        return 1;
      }
    }
  }
  if (auto marked = quillhaven_config::db::set_setting(*pool, "migration_completed", true); !marked) {
    std::fprintf(stderr, "cannot mark the stored state: %s\n", marked.error().message.c_str());
    return 1;
  }
  return 0;
}
