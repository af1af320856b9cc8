// Points a data folder's settings at the generated sample installation, so the first README command
// starts the program on it: opens (creating and migrating) the database and stores `krev_dir`, marked as
// a stored state (`migration_completed`) so the program loads it rather than starting as on a first run.
//
//     qh-seed-settings <database file> <game folder>

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database file> <game folder>\n", argv[0]);
    return 2;
  }
  auto pool = quillhaven_config::db::open_database_and_migrate(argv[1]);
  if (!pool) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], pool.error().message.c_str());
    return 1;
  }
  auto stored = quillhaven_config::db::set_setting(*pool, "krev_dir", std::string(argv[2]));
  if (!stored) {
    std::fprintf(stderr, "cannot store the game folder: %s\n", stored.error().message.c_str());
    return 1;
  }
  if (auto marked = quillhaven_config::db::set_setting(*pool, "migration_completed", true); !marked) {
    std::fprintf(stderr, "cannot mark the stored state: %s\n", marked.error().message.c_str());
    return 1;
  }
  return 0;
}
