#pragma once
// Battle rows decoded with their result columns found once per statement rather than once per row.

#include "index/columns.hpp"
#include "quillhaven_config/index/search.hpp"

namespace quillhaven_config::index {

// The ORDER BY that picks a battle's one record among `rr`: one with a known file time first, then the one
// with the most of the figures the row shows, then one whose recording player is the battle's self row (the
// players' relations hold one recording's view), then the latest indexed, then the lowest id; the battle's
// summary rows pick theirs in the same order.
inline constexpr std::string_view kRecordChoice =
    " ORDER BY (rr.file_mtime IS NOT NULL) DESC, (rr.self_damage IS NOT NULL) + (rr.self_kills IS NOT NULL) + "
    "(rr.self_pr IS NOT NULL) DESC, EXISTS (SELECT 1 FROM indexed_vehicle s WHERE s.arena_id = rr.arena_id AND "
    "s.account_id = rr.self_account_id AND s.relation = 'self') DESC, rr.indexed_at DESC, rr.record_id LIMIT 1";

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
