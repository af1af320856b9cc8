#pragma once
// The order of a results table's rows: the recording player's team first, then the chosen column, then the
// account id. Every comparison is a strict weak order, also for NaN distances and ratings, a report without
// a recording player and a ship without a class.

#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace quillhaven::ui::inspector::results_rows {

using task::replay_parser::BattleDisplayReport;
using task::replay_parser::PlayerRow;
using ReplaySortColumn = quillhaven_config::settings::ReplaySortColumn;
using SortOrder = quillhaven_config::settings::ReplaySort;

// What a header click falls back to, and what a new inspector starts with.
inline constexpr SortOrder kDefaultSortOrder{quillhaven_config::settings::SortOrder::Asc, ReplaySortColumn::ShipClass};

inline bool is_descending(const SortOrder& order) {
  return order.order == quillhaven_config::settings::SortOrder::Desc;
}

// One row's key for one column. Texts point into the row, which outlives the comparison.
struct SortKey {
  using Text = std::string_view;
  using Signed = std::optional<std::int64_t>;
  using Unsigned = std::optional<std::uint64_t>;
  using Float = std::optional<double>;  // never NaN: NaN is stored as absent
  using Species = std::optional<dovuzeruro::game_params::Species>;
  std::variant<Text, Signed, Unsigned, Float, Species> value;

  // Texts bytewise, a prefix first; absent numbers before present ones; classes by their table position,
  // a ship without class after every class. Keys of two different kinds are equal.
  static std::weak_ordering compare(const SortKey& a, const SortKey& b);
};

struct RowSortKey {
  SortKey key;
  bool other_team = false;  // never set without a recording player
  std::int64_t account_id = 0;
};

// The row's values are withheld: hidden by the user on their own row, or another player's test ship, while
// hidden values are not shown.
bool values_withheld(const PlayerRow& row, bool show_hidden);

// `recording_team` is the recording player's team, none without a recording player.
RowSortKey column_sort_key(std::optional<std::int64_t> recording_team, bool show_hidden, const PlayerRow& row,
                           ReplaySortColumn column);

// True when row i goes before row j.
bool compare_player_rows(const BattleDisplayReport& report, bool descending, ReplaySortColumn column, std::size_t i,
                         std::size_t j);

// Reorders the rows stably, with their result records and ratings, and marks the report sorted. The records
// past the last row keep their places.
void sort_player_rows(BattleDisplayReport& report, bool descending, ReplaySortColumn column);
inline void sort_player_rows(BattleDisplayReport& report, const SortOrder& order) {
  sort_player_rows(report, is_descending(order), order.column);
}

}  // namespace quillhaven::ui::inspector::results_rows
