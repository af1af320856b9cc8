#pragma once
// Battle rows decoded with their result columns found once per statement rather than once per row.

#include "index/columns.hpp"
#include "quillhaven_config/index/search.hpp"

namespace quillhaven_config::index {

struct SearchResultColumns {
  explicit SearchResultColumns(const db::Statement& statement);

  ResultColumn outcome, self_account_id, self_ship_id, version_build, self_damage, arena_id, timestamp, map, game_mode,
      game_mode_id, game_type, match_group, source_id, self_ship_name, self_survived, self_kills, self_pr,
      results_available, replay_path, file_mtime;
};

// SearchResultRow::from_row with the statement's columns already found.
[[nodiscard]] std::expected<SearchResultRow, db::DbError> decode_search_row(const db::Statement& row,
                                                                            const SearchResultColumns& columns);

}  // namespace quillhaven_config::index
