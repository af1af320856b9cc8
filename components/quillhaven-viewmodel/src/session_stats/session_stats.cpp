#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace quillhaven_viewmodel::session_stats {

namespace ev = krev_replay_insights::expected_values;

std::uint8_t rating_band_of(double rating) { return ev::rating_band_for(rating); }

std::string game_time_sort_key(std::string_view game_time) {
  const auto space = game_time.find(' ');
  if (space == std::string_view::npos) return std::string(game_time);
  const std::string_view date = game_time.substr(0, space);
  const auto first_dot = date.find('.');
  if (first_dot == std::string_view::npos) return std::string(game_time);
  const auto second_dot = date.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos || date.find('.', second_dot + 1) != std::string_view::npos) {
    return std::string(game_time);
  }
  const std::string_view day = date.substr(0, first_dot);
  const std::string_view month = date.substr(first_dot + 1, second_dot - first_dot - 1);
  const std::string_view year = date.substr(second_dot + 1);
  std::string key;
  key.reserve(game_time.size());
  key.append(year).append("-").append(month).append("-").append(day).append(" ").append(game_time.substr(space + 1));
  return key;
}

std::optional<RatingSpread> RatingSpreadBuilder::finish() const {
  if (!rated_ || !expected_) return std::nullopt;
  ev::RatingSums group;
  group.add(*expected_, static_cast<double>(damage_), static_cast<double>(frags_), wins_,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(games_, UINT32_MAX)));
  const auto average = ev::rating_of_sums(group);
  if (!average) return std::nullopt;
  return RatingSpread{
      {lowest_, rating_band_of(lowest_)}, {highest_, rating_band_of(highest_)}, {average->value, average->band}};
}

std::optional<RatingSpread> rating_spread_of(std::span<const RatingInput> games, const ExpectedValuesData& expected) {
  if (games.empty()) return std::nullopt;
  const auto ship = games.front().ship_id;
  if (std::ranges::any_of(games, [&](const RatingInput& g) { return g.ship_id != ship; })) return std::nullopt;
  RatingSpreadBuilder builder(ev::expected_values_for_ship(&expected, ship));
  for (const auto& game : games) builder.add(game.damage, game.frags, game.is_win);
  return builder.finish();
}

namespace {

StatCell rating_cell(const RatedValue& rated) { return {fmt::format("{:.0f}", rated.value), rated.band}; }

template <class T>
StatCell grouped(const std::optional<T>& value, const GroupingPolicy& policy) {
  if (!value) return {};
  if constexpr (std::is_signed_v<T>) {
    return {format_grouped_signed(*value, policy), std::nullopt};
  } else {
    return {format_grouped_integer(*value, policy), std::nullopt};
  }
}

template <class T>
ShipStatRow figure_row(ShipStat stat, const StatSpread<T>& spread, std::uint64_t games, const GroupingPolicy& policy) {
  ShipStatRow row{stat,
                  {grouped(spread.lowest, policy), grouped(spread.highest, policy),
                   grouped(std::optional<T>(spread.total), policy), StatCell{}}};
  if (games == 0) return row;
  auto& average = row.cells[ShipStatRow::Average];
  if (stat == ShipStat::Frags) {
    average.text = fmt::format("{:.2f}", static_cast<double>(spread.total) / static_cast<double>(games));
  } else if constexpr (std::is_signed_v<T>) {
    // Division of the signed total truncates toward zero.
    average = grouped(std::optional<T>(spread.total / static_cast<T>(games)), policy);
  } else {
    average = grouped(std::optional<T>(spread.total / games), policy);
  }
  return row;
}

}  // namespace

std::vector<ShipStatRow> ship_stat_rows(const GamesSummary& summary, const std::optional<ShipRatingSummary>& rating,
                                        std::optional<std::string_view> locale) {
  const GroupingPolicy policy = grouping_policy_for(locale);
  std::vector<ShipStatRow> rows;
  rows.reserve(6);
  if (rating) {
    rows.push_back(
        {ShipStat::PersonalRating,
         {rating_cell(rating->lowest), rating_cell(rating->highest), StatCell{}, rating_cell(rating->average)}});
  }
  rows.push_back(figure_row(ShipStat::Damage, summary.damage, summary.games, policy));
  rows.push_back(figure_row(ShipStat::SpottingDamage, summary.spotting_damage, summary.games, policy));
  rows.push_back(figure_row(ShipStat::Frags, summary.frags, summary.games, policy));
  rows.push_back(figure_row(ShipStat::RawXp, summary.raw_xp, summary.games, policy));
  rows.push_back(figure_row(ShipStat::BaseXp, summary.base_xp, summary.games, policy));
  return rows;
}

}  // namespace quillhaven_viewmodel::session_stats
