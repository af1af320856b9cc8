/*
 * Orders the player rows of a report by one column and keeps the lists parallel to them in step.
 * Each row is reduced to a key holding its team side, its account id and the column's value;
 * row_before compares two such keys. The sort works on indices first and moves the data only
 * afterwards, so comparisons see unchanged rows throughout.
 */
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace quillhaven::ui::inspector::results_rows {
namespace {

template <class T>
std::weak_ordering compare_optional(const std::optional<T>& a, const std::optional<T>& b) {
  // An absent value is less than any present one, and two absent values are equal. Absent values
  // therefore come last in descending order and first in ascending order.
  if (!a || !b) return a.has_value() <=> b.has_value();
  if constexpr (std::is_floating_point_v<T>)
    return std::weak_order(*a, *b);
  else
    return *a <=> *b;
}

// Only NaN becomes absent; infinities pass through. A NaN key would otherwise take a place among
// the real numbers under std::weak_order.
std::optional<double> finite_or_absent(std::optional<double> value) {
  if (value && std::isnan(*value)) return std::nullopt;
  return value;
}

SortKey::Unsigned withheld_or(bool withheld, const std::optional<std::uint64_t>& value) {
  return withheld ? std::nullopt : value;
}

// Values above the signed maximum stop there: 2^63 becomes 2^63 - 1 instead of turning negative
// and sorting below zero.
std::int64_t clamp_signed(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::weak_ordering SortKey::compare(const SortKey& a, const SortKey& b) {
  // Keys of different kinds have no common order. Keys made for the same column hold the same
  // kind, so this does not arise while sorting a table.
  if (a.value.index() != b.value.index()) return std::weak_ordering::equivalent;
  return std::visit(
      [&](const auto& left) -> std::weak_ordering {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.value);
        if constexpr (std::is_same_v<T, Text>) {
          return left.compare(right) <=> 0;
        } else if constexpr (std::is_same_v<T, Species>) {
          // A ship without class sorts after every class.
          if (!left || !right) return right.has_value() <=> left.has_value();
          return *left <=> *right;
        } else if constexpr (std::is_same_v<T, Float>) {
          return compare_optional(finite_or_absent(left), finite_or_absent(right));
        } else {
          return compare_optional(left, right);
        }
      },
      a.value);
}

// show_hidden overrides both reasons for withholding. A test ship with relation 0 still shows its
// values unless values_hidden is set; with any other relation they are withheld.
bool values_withheld(const PlayerRow& row, bool show_hidden) {
  return !show_hidden && (row.values_hidden || (row.relation != 0 && row.is_test_ship));
}

// The cases that test withheld must keep doing so, because a row's place in the order would give
// away the value that its cell holds back. A row without a player keeps the default account id and
// team side.
RowSortKey column_sort_key(std::optional<std::int64_t> recording_team, bool show_hidden, const PlayerRow& row,
                           ReplaySortColumn column) {
  RowSortKey out;
  if (row.player) {
    const auto& state = row.player->initial_state();
    out.account_id = state.db_id;
    // Without a known recording team no row counts as the other team, so the table is not split.
    out.other_team = recording_team && state.team_id != *recording_team;
  }
  const bool withheld = values_withheld(row, show_hidden);
  using C = ReplaySortColumn;
  switch (column) {
    case C::Name:
      out.key.value = row.player ? SortKey::Text(row.player->initial_state().username) : SortKey::Text();
      break;
    case C::BaseXp: out.key.value = SortKey::Signed(row.base_xp); break;
    case C::RawXp: out.key.value = SortKey::Signed(row.raw_xp); break;
    case C::ShipName: out.key.value = SortKey::Text(row.ship_name); break;
    case C::ShipClass: out.key.value = SortKey::Species(row.species); break;
    // Uses kills when present and observed_kills otherwise, so this key always has a value.
    case C::Kills: out.key.value = SortKey::Signed(clamp_signed(row.kills.value_or(row.observed_kills))); break;
    // A withheld observed damage sorts as 0, level with a real 0, while the other withheld values
    // become absent.
    case C::ObservedDamage: out.key.value = SortKey::Unsigned(withheld ? 0 : row.observed_damage); break;
    case C::ActualDamage: out.key.value = withheld_or(withheld, row.damage); break;
    case C::SpottingDamage: out.key.value = SortKey::Unsigned(row.spotting_damage); break;
    case C::PotentialDamage: out.key.value = withheld_or(withheld, row.potential_damage); break;
    case C::Hits: out.key.value = withheld_or(withheld, row.hits); break;
    case C::Heals: out.key.value = row.heals ? SortKey::Unsigned(*row.heals) : SortKey::Unsigned(); break;
    case C::TimeLived: out.key.value = SortKey::Unsigned(row.time_lived_secs); break;
    case C::Fires: out.key.value = withheld_or(withheld, row.fires); break;
    case C::Floods: out.key.value = withheld_or(withheld, row.floods); break;
    case C::Citadels: out.key.value = withheld_or(withheld, row.citadels); break;
    case C::Crits: out.key.value = withheld_or(withheld, row.crits); break;
    case C::ReceivedDamage: out.key.value = withheld_or(withheld, row.received_damage); break;
    case C::DistanceTraveled: out.key.value = SortKey::Float(finite_or_absent(row.distance_traveled)); break;
    case C::PersonalRating:
      // The rating is computed from the damage, so a withheld damage withholds it too.
      out.key.value = withheld || row.personal_rating_band == task::replay_parser::NO_RATING_BAND
                          ? SortKey::Float()
                          : SortKey::Float(finite_or_absent(row.personal_rating));
      break;
  }
  return out;
}

namespace {

std::optional<std::int64_t> recording_team(const BattleDisplayReport& report) {
  if (!report.self_player) return std::nullopt;
  return report.self_player->initial_state().team_id;
}

// The team comes first and ignores the direction, so the recording player's side stays on top in
// both orders. Rows equal in every part give false both ways, as the sort requires.
bool row_before(const RowSortKey& a, const RowSortKey& b, bool descending) {
  if (a.other_team != b.other_team) return !a.other_team;
  // A missing class stays last whichever way the column is sorted.
  const auto* sa = std::get_if<SortKey::Species>(&a.key.value);
  const auto* sb = std::get_if<SortKey::Species>(&b.key.value);
  // Needed for descending order, where the swapped comparison below would move rows without a
  // class to the top.
  if (sa != nullptr && sb != nullptr && sa->has_value() != sb->has_value()) return sa->has_value();
  // Descending swaps the arguments, so equal keys remain equal. With 5 in a and 3 in b, comparing
  // 3 to 5 gives less, and a comes first.
  const std::weak_ordering c = descending ? SortKey::compare(b.key, a.key) : SortKey::compare(a.key, b.key);
  if (c != 0) return c < 0;
  // Ties go by ascending account id in both directions, which keeps the result independent of the
  // previous row order when the ids differ.
  return a.account_id < b.account_id;
}

}  // namespace

// Both indices must lie within player_rows. The keys are built anew on each call, so the rows must
// not change during a sort.
bool compare_player_rows(const BattleDisplayReport& report, bool descending, ReplaySortColumn column, std::size_t i,
                         std::size_t j) {
  const auto team = recording_team(report);
  const auto& rows = report.player_rows;
  return row_before(column_sort_key(team, report.debug_mode, rows[i], column),
                    column_sort_key(team, report.debug_mode, rows[j], column), descending);
}

namespace {

// Each entry of order names the old index of the item that moves there, and must occur once
// because the item is moved out. Items beyond the order keep their place: a, b, c, d with order 2,
// 0, 1 becomes c, a, b, d.
template <class T>
void permute_prefix(std::vector<T>& items, const std::vector<std::size_t>& order) {
  if (items.size() < order.size()) return;  // not parallel to the rows: left as it is
  std::vector<T> moved;
  moved.reserve(items.size());
  for (const std::size_t from : order) moved.push_back(std::move(items[from]));
  for (std::size_t i = order.size(); i < items.size(); ++i) moved.push_back(std::move(items[i]));
  items = std::move(moved);
}

}  // namespace

void sort_player_rows(BattleDisplayReport& report, bool descending, ReplaySortColumn column) {
  const std::size_t n = report.player_rows.size();
  if (n > 1) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(
        order, [&](std::size_t i, std::size_t j) { return compare_player_rows(report, descending, column, i, j); });
    // The order must be complete before this line, since the comparisons read player_rows. The
    // same order then goes to each parallel list, so that an index still means the same player in
    // all of them.
    permute_prefix(report.player_rows, order);
    permute_prefix(report.results.players, order);
    permute_prefix(report.result_ratings, order);
  }
  // Set even with no rows or a single one, where there is nothing to move.
  report.initial_sort_done = true;
}

}  // namespace quillhaven::ui::inspector::results_rows
