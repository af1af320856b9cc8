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
