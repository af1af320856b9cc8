#pragma once
// The Search tab's database work: each task runs on the async runtime with a clone of the pool and answers
// with exactly one event on the tab's channel, its result or the empty event, also when it fails or throws.

#include "quillhaven/ui/search/query_bar/pill_editor.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_config/index/search.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::ui::search::search_tab {

namespace idx = quillhaven_config::index;
using query_bar::ValueLookup;
using quillhaven_config::query::MapNameEntry;
using quillhaven_config::query::QueryExpr;
// The search tab's names for a player row and for the search statement.
using PlayerMatchCount = idx::IndexedPlayer;
[[nodiscard]] inline std::expected<idx::SearchResults, quillhaven_config::db::DbError> search_replays(
    const quillhaven_config::db::DbPool& pool, const QueryExpr& expr, std::span<const MapNameEntry> known_maps,
    idx::SearchSortKey key, idx::SortDirection direction) {
  return idx::search_matches(pool, expr, known_maps, key, direction);
}

inline constexpr std::int64_t LOOKUP_LIMIT = 50;
inline constexpr std::int64_t MAP_LIMIT = 50;

// (label shown in the dropdown, text a choice puts into the query)
using LookedUpValue = std::pair<std::string, std::string>;

struct SearchEvent {
  struct Empty {};
  struct Results {
    std::vector<idx::SearchResultRow> rows;
    std::uint64_t generation = 0;
    bool truncated = false;
  };
  struct LookedUp {
    ValueLookup lookup;
    std::vector<LookedUpValue> values;
  };
  struct Sources {
    std::vector<idx::IndexSourceRow> rows;
  };
  struct Maps {
    std::vector<std::string> names;
  };
  struct Names {
    std::vector<std::pair<std::uint64_t, std::string>> ships;
    std::vector<std::pair<std::int64_t, std::string>> players;
  };
  struct MissingGameModes {
    std::int64_t count = 0;
  };
  std::variant<Empty, Results, LookedUp, Sources, Maps, Names, MissingGameModes> value;
};

using SearchSender = util::ui_channel::UiSender<SearchEvent>;

// What every task is started with.
struct TaskContext {
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  quillhaven_config::db::DbPool pool;
  SearchSender sender;
};

void run_search_task(const TaskContext& context, QueryExpr runnable, std::vector<MapNameEntry> map_names,
                     std::uint64_t generation, idx::SearchSortKey key, idx::SortDirection direction);
void lookup_names_task(const TaskContext& context, std::vector<std::uint64_t> ship_ids,
                       std::vector<std::int64_t> account_ids);
void count_missing_game_modes_task(const TaskContext& context);
void lookup_values_task(const TaskContext& context, ValueLookup lookup);
void list_sources_task(const TaskContext& context);
void list_maps_task(const TaskContext& context);

// The dropdown's values of a player or ship look-up: "[CLAN] Name" (the bare name without a clan) with the
// account id, the ship's name with its id.
std::vector<LookedUpValue> player_values(const std::vector<idx::IndexedPlayer>& players);
std::vector<LookedUpValue> ship_values(const std::vector<idx::ShipMatchCount>& ships);

}  // namespace quillhaven::ui::search::search_tab
