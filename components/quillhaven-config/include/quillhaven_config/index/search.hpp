#pragma once
// The search over the replay index: the statement around a compiled query, its ordering and
// 500-row limit, the row records the look-ups decode, and the saved operator preferences.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_config/query/sql.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven_config::index {

using query::Outcome;

inline constexpr std::size_t SEARCH_RESULT_LIMIT = 500;

enum class SearchSortKey { Date, Map, Mode, Outcome, Damage, Kills, Pr };
enum class SortDirection { Ascending, Descending };

// "win", "loss", "draw", "unknown" give their outcome; any other text nothing.
std::optional<Outcome> outcome_from_text(std::string_view text);

// One indexed battle as the search and the battle listing return it.
struct SearchResultRow {
  Outcome outcome = Outcome::Unknown;
  std::optional<std::int64_t> self_account_id;
  std::optional<std::int64_t> self_ship_id;
  std::optional<std::int64_t> version_build;
  std::optional<std::int64_t> self_damage;
  std::int64_t arena_id = 0;
  std::int64_t timestamp = 0;  // seconds since the Unix epoch
  std::string map;
  std::string game_mode;
  std::optional<std::int32_t> game_mode_id;
  std::string game_type;
  std::string match_group;
  SourceId source_id;
  std::optional<std::string> self_ship_name;
  std::optional<bool> self_survived;
  std::optional<std::int64_t> self_kills;
  std::optional<double> self_pr;
  bool results_available = false;
  std::string replay_path;
  std::optional<std::int64_t> file_mtime;

  // Reads the current row by column name; a missing column or a value of another type fails.
  [[nodiscard]] static std::expected<SearchResultRow, DbError> from_row(const db::Statement& row);
  friend bool operator==(const SearchResultRow&, const SearchResultRow&) = default;
};

// What the replay list shows for one replay file of a source.
struct ReplayRecordSummary {
  Outcome outcome = Outcome::Unknown;
  std::optional<std::int64_t> self_damage;
  std::string replay_path;
  std::optional<std::int64_t> self_kills;
  std::optional<bool> self_survived;
  std::optional<double> self_pr;
  std::optional<std::int64_t> division_id;
  std::vector<std::pair<std::string, std::string>> division_mates;  // (player name, clan)
  bool results_available = false;
  std::optional<std::int64_t> file_mtime;

  [[nodiscard]] static std::expected<ReplayRecordSummary, DbError> from_row(const db::Statement& row);
  friend bool operator==(const ReplayRecordSummary&, const ReplayRecordSummary&) = default;
};

struct SearchResults {
  std::vector<SearchResultRow> rows;  // at most SEARCH_RESULT_LIMIT
  bool truncated = false;             // more battles matched than were returned
};

// " ORDER BY ..." for the key and direction, with the newest battle and the higher arena id as tie-breaks.
std::string search_order_by(SearchSortKey key, SortDirection direction);

// The search statement over the index's base tables alone: the compiled query in the WHERE part, the
// order and the row limit.
query::QueryBuilder search_statement(const query::QueryExpr& expr, std::span<const query::MapNameEntry> known_maps,
                                     SearchSortKey key, SortDirection direction);
// The statement the search runs: the same rows in the same order as search_statement, read through the
// index's speed-only tables (each battle's summary row and the trigram index over its texts).
query::QueryBuilder indexed_search_statement(const query::QueryExpr& expr,
                                             std::span<const query::MapNameEntry> known_maps, SearchSortKey key,
                                             SortDirection direction, const query::TextIndexChoice& use_text_index);
// The query's terms found in few enough battles to be taken from the trigram index, and its players
// (query::indexed_players, by key) found in few enough battles, each with those battles as the JSON array
// the indexed statement binds.
[[nodiscard]] std::expected<std::map<std::string, std::string>, DbError> battles_from_text_index(
    db::Connection& conn, const query::QueryExpr& expr);

[[nodiscard]] std::expected<SearchResults, DbError> search_matches(const DbPool& pool, const query::QueryExpr& expr,
                                                                   std::span<const query::MapNameEntry> known_maps,
                                                                   SearchSortKey key, SortDirection direction);

// The replays of one source keyed by path, with their division mates.
[[nodiscard]] std::expected<std::map<std::string, ReplayRecordSummary>, DbError> replay_summaries_of_source(
    const DbPool& pool, SourceId source);

// The replay list's summaries of one source, or of the live source when none is given (an empty map when
// there is no live source; then only the look-up runs). Any decode error fails the whole read.
[[nodiscard]] std::expected<std::map<std::string, ReplayRecordSummary>, IndexError> query_row_summaries(
    const DbPool& pool, std::optional<SourceId> source);

// Optional conditions on indexed battles; a default filter adds none.
struct IndexFilter {
  std::optional<std::int64_t> self_ship_id;
  std::optional<std::int64_t> from;  // seconds since the Unix epoch, inclusive
  std::optional<std::int64_t> to;    // inclusive
  std::optional<std::int64_t> min_damage;
  std::optional<std::int64_t> max_damage;
  std::optional<std::int64_t> player_account_id;
  std::optional<std::int64_t> enemy_ship_id;
  std::optional<std::vector<SourceId>> source_ids;  // present but empty matches nothing
  std::optional<std::string> self_species;
  std::optional<std::string> map;
  std::optional<std::string> game_type;
  std::optional<std::uint32_t> self_tier;
  std::optional<bool> self_survived;
  std::optional<Outcome> outcome;
};

// Appends the player-row EXISTS conditions of the filter (self_species, self_tier, player_account_id,
// enemy_ship_id, in this order) to a statement whose indexed_match row is `m`.
void push_self_vehicle_filter(query::QueryBuilder& builder, const IndexFilter& filter);

// The op_prefs member of the search settings: field keyword to operator name. Unknown names are
// dropped with a warning; any other shape is an error.
[[nodiscard]] std::expected<std::map<std::string, query::QueryOp>, std::string> read_operator_preferences(
    std::string_view json);

// Runs a built statement and calls `on_row` for every row; stops at the first error.
[[nodiscard]] std::expected<void, DbError> run_built(
    const DbPool& pool, const query::QueryBuilder& builder,
    const std::function<std::expected<void, DbError>(const db::Statement&)>& on_row);

}  // namespace quillhaven_config::index
