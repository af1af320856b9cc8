#pragma once
// The fixed look-ups over the replay index that the command palette and the player tracker run.

#include "quillhaven_config/index/search.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillhaven_config::index {

struct IndexedPlayer {
  std::int64_t account_id = 0;
  std::string latest_name;
  std::string clan;
  std::int64_t match_count = 0;
  friend bool operator==(const IndexedPlayer&, const IndexedPlayer&) = default;
};

struct ShipMatchCount {
  std::int64_t ship_id = 0;
  std::optional<std::string> ship_name;
  std::int64_t match_count = 0;
  friend bool operator==(const ShipMatchCount&, const ShipMatchCount&) = default;
};

struct ClanHistoryCorrection {
  std::int64_t account_id = 0;
  std::int64_t arena_id = 0;
  std::int64_t timestamp = 0;
  std::string clan;
  friend bool operator==(const ClanHistoryCorrection&, const ClanHistoryCorrection&) = default;
};

struct DivisionMateEncounter {
  std::int64_t account_id = 0;
  std::int64_t arena_id = 0;
  std::int64_t timestamp = 0;
  friend bool operator==(const DivisionMateEncounter&, const DivisionMateEncounter&) = default;
};

[[nodiscard]] std::expected<std::vector<IndexedPlayer>, IndexError> search_players(const DbPool& pool,
                                                                                   std::string_view text,
                                                                                   std::int64_t limit);
[[nodiscard]] std::expected<std::vector<ShipMatchCount>, IndexError> search_own_ships(const DbPool& pool,
                                                                                       std::string_view text,
                                                                                       std::int64_t limit);
// Ships with a name that holds `text` (ASCII case folded) among every indexed vehicle, most battles first.
[[nodiscard]] std::expected<std::vector<ShipMatchCount>, IndexError> search_ships(const DbPool& pool,
                                                                                  std::string_view text,
                                                                                  std::int64_t limit);
// The name of any indexed vehicle with this ship id; none when no vehicle has it.
[[nodiscard]] std::expected<std::optional<std::string>, IndexError> ship_name_by_id(const DbPool& pool,
                                                                                    std::int64_t ship_id);
// The account's name in its latest indexed battle; none when it sailed in none.
[[nodiscard]] std::expected<std::optional<std::string>, IndexError> latest_player_name(const DbPool& pool,
                                                                                       std::int64_t account_id);
// The indexed battles without a recorded game mode.
[[nodiscard]] std::expected<std::int64_t, IndexError> matches_missing_game_mode_count(const DbPool& pool);
// The most played maps (an empty map name aside), most played first.
[[nodiscard]] std::expected<std::vector<std::string>, IndexError> distinct_maps(const DbPool& pool, std::int64_t limit);

struct IndexSourceRow {
  SourceId source_id;
  std::string name;
  IndexSourceKind kind = IndexSourceKind::AdHoc;
  std::optional<std::string> root_path;
  friend bool operator==(const IndexSourceRow&, const IndexSourceRow&) = default;
};
// Every index source, the newest first.
[[nodiscard]] std::expected<std::vector<IndexSourceRow>, IndexError> list_sources(const DbPool& pool);

[[nodiscard]] std::expected<std::vector<IndexedPlayer>, IndexError> distinct_players(const DbPool& pool,
                                                                                     const IndexFilter& filter);
[[nodiscard]] std::expected<std::unordered_set<std::int64_t>, IndexError> self_account_ids(const DbPool& pool,
                                                                                           const IndexFilter& filter);
[[nodiscard]] std::expected<std::vector<SearchResultRow>, IndexError> list_indexed_replays(const DbPool& pool,
                                                                                           const IndexFilter& filter,
                                                                                           std::int64_t account_id);
[[nodiscard]] std::expected<std::vector<ClanHistoryCorrection>, IndexError> clan_history_corrections(
    const DbPool& pool, const IndexFilter& filter);
[[nodiscard]] std::expected<std::vector<DivisionMateEncounter>, IndexError> division_mate_encounters(
    const DbPool& pool, const IndexFilter& filter);

}  // namespace quillhaven_config::index
